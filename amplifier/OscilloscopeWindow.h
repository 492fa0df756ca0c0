#pragma once
// The oscilloscope tool's window: the analyser's shaped signal on its baseline with the trigger level, a new
// sweep every half second. The oscilloscope library opens it through its viewer.
#include <QDialog>

#include <cstdint>
#include <vector>

class QTimer;

namespace amplifier {

class OscilloscopeWindow : public QDialog {
    Q_OBJECT
public:
    explicit OscilloscopeWindow(QWidget* parent = nullptr);

    // Reads a sweep; false when the analyser did not answer (the window then closes).
    bool ReadSweep();
    [[nodiscard]] bool LinkLost() const { return lost_; }
    [[nodiscard]] const std::vector<int16_t>& Samples() const { return samples_; }

    QTimer* TimerSweep;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int16_t> samples_;
    int16_t baseline_ = 0;
    int16_t trigger_ = 0;
    bool lost_ = false;
};

// The viewer the oscilloscope library calls: the window, modal over the owner; -1 when the link held.
int16_t ShowOscilloscope(int32_t ownerWindow);

} // namespace amplifier
