#pragma once

class QPlainTextEdit;

namespace platform {

// Lines of the memo wrap at its width: at blanks and other break opportunities, and a run that
// has none and is longer than a line is broken where the line ends. Breaking at word boundaries,
// Qt measures a run to its end for every line it makes of it, which costs time in the square of
// the run's length (a memo of one 1 MiB word took minutes); while the text holds a run far longer
// than any line, the memo breaks every line where it ends instead, in time in proportion to the
// text. Decided anew at every change of the text, before it is laid out.
void wrapMemoLines(QPlainTextEdit &memo);

} // namespace platform
