#pragma once

#include <QString>

class QPlainTextEdit;

namespace platform {

// A memo's text as the files hold it and the programs pass it on ends its lines with CR LF; the
// text control keeps its lines apart itself. The text to give the control:
QString memoControlText(const QString &text);
// and the control's text back, every line break CR LF, every other character as typed.
QString memoText(const QPlainTextEdit &memo);

// Lines of the memo wrap at its width: at blanks and other break opportunities, and a run that
// has none and is longer than a line is broken where the line ends. Breaking at word boundaries,
// Qt measures a run to its end for every line it makes of it, which costs time in the square of
// the run's length (a memo of one 1 MiB word took minutes); while the text holds a run far longer
// than any line, the memo breaks every line where it ends instead, in time in proportion to the
// text. Decided anew at every change of the text, before it is laid out.
void wrapMemoLines(QPlainTextEdit &memo);

} // namespace platform
