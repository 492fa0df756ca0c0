#pragma once
// The drawing interface on a QPainter: a printer's page or a PDF file. Fonts are Liberation Mono Bold
// stretched to the cell height and character width asked for; text is placed by its alignment as the layout
// expects.
#include "printing/BatchPrint.h"
#include "printing/PrintCanvas.h"

class QPainter;

namespace printing {

class PainterCanvas final : public PrintCanvas {
public:
    explicit PainterCanvas(QPainter& painter);

    void SetPen(const PrintPen& pen) override;
    void SetFont(const PrintFont& font) override { font_ = font; }
    void SetTextAlign(unsigned alignment) override { alignment_ = alignment; }
    void MoveTo(int32_t x, int32_t y) override {
        x_ = x;
        y_ = y;
    }
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, bool hollow) override;
    // The escapement of a turned layout is the page's turn (PaintPage), so text is written along the layout.
    void TextOut(int32_t x, int32_t y, const QString& text) override;

private:
    QPainter& painter_;
    PrintFont font_;
    unsigned alignment_ = 0;
    int32_t x_ = 0, y_ = 0;
};

// Draws a composed page on the painter, whose coordinates start at the top left corner of the printable area,
// one offset of `paper` inside it: the layout, measured from the printable area, is turned as `turn` says.
void PaintPage(QPainter& painter, const RecordingCanvas& page, PaperTurn turn, const PageMetrics& paper);

} // namespace printing
