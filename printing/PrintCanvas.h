#pragma once
// What a printed page is drawn with: pens, bold fixed-pitch fonts, text alignment and a handful of
// primitives, all in whole printer pixels. Two forms: RecordingCanvas keeps every primitive (pages are
// composed there and tests read them), PainterCanvas (PainterCanvas.h) puts them on a printer or into a PDF.
#include <QString>

#include <cstdint>
#include <vector>

namespace printing {

inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kCurveGrey = 0xA0A0A0; // 160, 160, 160 (a grey is the same in either byte order)

struct PrintPen {
    enum class Style { Solid, Dot };
    Style style = Style::Solid;
    int32_t width = 0; // printer pixels; 0 draws one pixel wide
    uint32_t colour = kBlack;

    friend bool operator==(const PrintPen&, const PrintPen&) = default;
};

// The bold fixed-pitch font of every printout: cell height and average character width in printer pixels;
// escapement in tenths of a degree.
struct PrintFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;

    friend bool operator==(const PrintFont&, const PrintFont&) = default;
};

// Text alignment: where the given point lies on the text. Values combine one horizontal and one vertical.
namespace align {
inline constexpr unsigned Left = 0;
inline constexpr unsigned Right = 2;
inline constexpr unsigned Center = 6;
inline constexpr unsigned Top = 0;
inline constexpr unsigned Bottom = 8;
inline constexpr unsigned Baseline = 24;
inline constexpr unsigned HorizontalMask = 6;
inline constexpr unsigned VerticalMask = 24;
} // namespace align

class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;
    virtual void SetPen(const PrintPen& pen) = 0;
    virtual void SetFont(const PrintFont& font) = 0;
    virtual void SetTextAlign(unsigned alignment) = 0;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    // A line from the current position, which then moves there.
    virtual void LineTo(int32_t x, int32_t y) = 0;
    // The outline in the pen; filled white unless hollow.
    virtual void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, bool hollow) = 0;
    virtual void TextOut(int32_t x, int32_t y, const QString& text) = 0;
};

// One drawn primitive with the pen, font and alignment it was drawn in.
struct Primitive {
    enum class Kind { Line, Rectangle, Text };
    Kind kind = Kind::Line;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0; // a line's ends; a rectangle's corners; a text's point in x1, y1
    bool hollow = false;
    QString text;
    PrintPen pen;
    PrintFont font;
    unsigned alignment = 0;
};

class RecordingCanvas final : public PrintCanvas {
public:
    void SetPen(const PrintPen& pen) override { pen_ = pen; }
    void SetFont(const PrintFont& font) override { font_ = font; }
    void SetTextAlign(unsigned alignment) override { alignment_ = alignment; }
    void MoveTo(int32_t x, int32_t y) override {
        x_ = x;
        y_ = y;
    }
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, bool hollow) override;
    void TextOut(int32_t x, int32_t y, const QString& text) override;

    // Draws everything recorded, in order, on another canvas.
    void ReplayOn(PrintCanvas& canvas) const;

    std::vector<Primitive> primitives;

private:
    PrintPen pen_;
    PrintFont font_;
    unsigned alignment_ = 0;
    int32_t x_ = 0, y_ = 0;
};

} // namespace printing
