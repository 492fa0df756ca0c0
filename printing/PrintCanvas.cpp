#include "printing/PrintCanvas.h"

namespace printing {

void RecordingCanvas::LineTo(int32_t x, int32_t y) {
    Primitive p;
    p.kind = Primitive::Kind::Line;
    p.x1 = x_;
    p.y1 = y_;
    p.x2 = x;
    p.y2 = y;
    p.pen = pen_;
    primitives.push_back(std::move(p));
    x_ = x;
    y_ = y;
}

void RecordingCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, bool hollow) {
    Primitive p;
    p.kind = Primitive::Kind::Rectangle;
    p.x1 = left;
    p.y1 = top;
    p.x2 = right;
    p.y2 = bottom;
    p.hollow = hollow;
    p.pen = pen_;
    primitives.push_back(std::move(p));
}

void RecordingCanvas::TextOut(int32_t x, int32_t y, const QString& text) {
    Primitive p;
    p.kind = Primitive::Kind::Text;
    p.x1 = x;
    p.y1 = y;
    p.text = text;
    p.font = font_;
    p.alignment = alignment_;
    primitives.push_back(std::move(p));
}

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
