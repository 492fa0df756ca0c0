/*
 * Records drawing calls as a list of self-contained primitives and plays them back on another
 * canvas. Setting a pen, font or alignment, or moving, records nothing by itself; the current
 * values are copied into the next primitive that needs them. The list order is the drawing order,
 * which matters because filled rectangles cover what lies beneath.
 */
#include "printing/PrintCanvas.h"

namespace printing {
namespace {
Primitive Make(Primitive::Kind kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Primitive p;
    p.kind = kind;
    p.x1 = x1;
    p.y1 = y1;
    p.x2 = x2;
    p.y2 = y2;
    return p;
}
} // namespace

void RecordingCanvas::LineTo(int32_t x, int32_t y) {
    Primitive p = Make(Primitive::Kind::Line, x_, y_, x, y);
    p.pen = pen_;
    primitives.push_back(std::move(p));
    x_ = x;
    y_ = y;
}

void RecordingCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, bool hollow) {
    Primitive p = Make(Primitive::Kind::Rectangle, left, top, right, bottom);
    p.hollow = hollow;
    p.pen = pen_;
    primitives.push_back(std::move(p));
}

void RecordingCanvas::TextOut(int32_t x, int32_t y, const QString& text) {
    Primitive p = Make(Primitive::Kind::Text, x, y, 0, 0);
    p.text = text;
    p.font = font_;
    p.alignment = alignment_;
    primitives.push_back(std::move(p));
}

// Every primitive sets its own pen or font first, so the target's earlier state does not matter.
// The target must be a different canvas, as drawing here would append to the list being walked.
void RecordingCanvas::ReplayOn(PrintCanvas& canvas) const {
    for (const Primitive& p : primitives) {
        switch (p.kind) {
        case Primitive::Kind::Line:
            canvas.SetPen(p.pen);
            canvas.MoveTo(p.x1, p.y1);
            canvas.LineTo(p.x2, p.y2);
            break;
        case Primitive::Kind::Rectangle:
            canvas.SetPen(p.pen);
            canvas.Rectangle(p.x1, p.y1, p.x2, p.y2, p.hollow);
            break;
        case Primitive::Kind::Text:
            canvas.SetFont(p.font);
            canvas.SetTextAlign(p.alignment);
            canvas.TextOut(p.x1, p.y1, p.text);
            break;
        }
    }
}

} // namespace printing
