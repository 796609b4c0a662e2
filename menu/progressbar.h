#pragma once

#include "menu/copy.h"

class QProgressBar;

namespace menu {

// A progress bar as the copy's progress indicator. The bar is told a position only when the
// length it draws can change, at most once for each pixel of its width: asking the bar costs a
// look at its style every time, and a large copy reports many more positions than that.
class ProgressBarIndicator : public ProgressIndicator
{
public:
    explicit ProgressBarIndicator(QProgressBar &bar);
    void setMaximum(int maximum) override;
    void setMinimum(int minimum) override;
    void setPosition(int position) override;

private:
    // The pixel of the bar's width that a position reaches.
    qint64 pixelOf(int position) const;

    QProgressBar &m_bar;
    int m_told;
};

} // namespace menu
