#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The main window's status bar lines, laid out as plain text: a path is
// never broken across lines, and one too long for a line loses letters in
// the middle of its folder part, never in its file name.

// The width of a piece of text in pixels, as the line's font measures it.
using TextWidth = std::function<int(const QString&)>;

// `path` shortened to `width` by letters taken from the middle of its
// folder part, replaced by "…": "/home/user/…/2026/arch.dat". A path that
// fits is returned whole; one whose file name alone does not fit keeps the
// name whole after "…".
QString ShortenPath(const QString& path, int width, const TextWidth& measure);

// The lines of `text` at `width`: each of its lines ("\n") wrapped between
// words, with each of `paths` found in it, and any other word that starts
// like a path (/, \ or a drive letter), kept whole on a line of its own
// when it does not fit after the words before it, and shortened when it
// does not fit a line. Never an empty line; at most `maxLines`, the last
// of which then ends in "…".
QStringList StatusLines(const QString& text, const QStringList& paths, int width, int maxLines,
                        const TextWidth& measure);

// The port part of the status bar's first line: the port with its line
// settings while it is open, "порт не открыт" while it is closed, and
// after a failure of the line, until the port command opens one, "порт
// COM5 потерян: выберите порт снова (Порт)".
QString PortStatusText(bool open, const QString& lostPort, const QString& portName,
                       const QString& baud, const QString& parity, const QString& stopBits);
