#include "ui/status_text.h"

#include <algorithm>
#include <vector>

namespace {

const QString kEllipsis = QStringLiteral("…");

bool IsSeparator(QChar c) { return c == '/' || c == '\\'; }

// A word that is a path though no one said so: a file name without blanks.
bool LooksLikePath(const QString& word) {
    if (word.size() > 1 && IsSeparator(word[0])) return true;
    return word.size() > 2 && word[0].isLetter() && word[1] == ':' && IsSeparator(word[2]);
}

// One piece that a line takes whole or not at all: a word, or a path with
// the punctuation that sticks to it ("/home/arch.dat:").
struct Atom {
    QString text;
    bool spaceBefore = false;
    bool isPath = false;
    // For a path: its length without the punctuation after it.
    qsizetype pathLength = 0;
};

std::vector<Atom> AtomsOf(const QString& line, const QStringList& paths) {
    std::vector<Atom> atoms;
    bool space = false;
    qsizetype pos = 0;
    while (pos < line.size()) {
        if (line[pos].isSpace()) {
            space = true;
            ++pos;
            continue;
        }
        Atom atom;
        atom.spaceBefore = space;
        space = false;
        // The longest of the paths that starts here.
        for (const QString& path : paths) {
            if (!path.isEmpty() && path.size() > atom.pathLength &&
                QStringView(line).mid(pos).startsWith(path)) {
                atom.pathLength = path.size();
            }
        }
        qsizetype end = pos + atom.pathLength;
        while (end < line.size() && !line[end].isSpace()) ++end;
        atom.text = line.mid(pos, end - pos);
        if (atom.pathLength == 0 && LooksLikePath(atom.text)) {
            // Punctuation after a path that no one named stays with it.
            atom.pathLength = atom.text.size();
            while (atom.pathLength > 1 &&
                   QStringLiteral(",;:.").contains(atom.text[atom.pathLength - 1]))
                --atom.pathLength;
        }
        atom.isPath = atom.pathLength > 0;
        atoms.push_back(atom);
        pos = end;
    }
    return atoms;
}

// An atom on a line of its own that does not fit it.
QStringList Narrowed(const Atom& atom, int width, const TextWidth& measure) {
    if (atom.isPath) {
        const QString tail = atom.text.mid(atom.pathLength);
        return {ShortenPath(atom.text.left(atom.pathLength), width - measure(tail), measure) +
                tail};
    }
    // A word longer than a line is broken where the line ends.
    QStringList pieces;
    QString piece;
    for (const QChar c : atom.text) {
        if (!piece.isEmpty() && measure(piece + c) > width) {
            pieces << piece;
            piece.clear();
        }
        piece += c;
    }
    if (!piece.isEmpty()) pieces << piece;
    return pieces;
}

void WrapLine(const QString& line, const QStringList& paths, int width, const TextWidth& measure,
              QStringList& lines) {
    QString current;
    for (const Atom& atom : AtomsOf(line, paths)) {
        const QString joined =
            current.isEmpty() ? atom.text : current + (atom.spaceBefore ? " " : "") + atom.text;
        if (measure(joined) <= width) {
            current = joined;
            continue;
        }
        if (!current.isEmpty()) {
            lines << current;
            current.clear();
        }
        if (measure(atom.text) <= width) {
            current = atom.text;
            continue;
        }
        QStringList pieces = Narrowed(atom, width, measure);
        current = pieces.takeLast();
        lines << pieces;
    }
    if (!current.isEmpty()) lines << current;
}

}  // namespace

QString ShortenPath(const QString& path, int width, const TextWidth& measure) {
    if (measure(path) <= width) return path;
    qsizetype separator = path.size() - 1;
    while (separator >= 0 && !IsSeparator(path[separator])) --separator;
    if (separator < 0) return path;
    const QString folder = path.left(separator + 1);
    const QString name = path.mid(separator + 1);
    for (qsizetype keep = folder.size() - 1; keep > 0; --keep) {
        const qsizetype left = (keep + 1) / 2;
        const qsizetype right = keep / 2;
        const QString shortened = folder.left(left) + kEllipsis + folder.right(right) + name;
        if (measure(shortened) <= width) return shortened;
    }
    return kEllipsis + name;
}

QStringList StatusLines(const QString& text, const QStringList& paths, int width, int maxLines,
                        const TextWidth& measure) {
    QStringList lines;
    for (const QString& line : text.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        WrapLine(line, paths, width, measure, lines);
    }
    if (maxLines > 0 && lines.size() > maxLines) {
        lines.resize(maxLines);
        QString& last = lines.back();
        while (!last.isEmpty() && measure(last + kEllipsis) > width) last.chop(1);
        last += kEllipsis;
    }
    return lines;
}

QString PortStatusText(bool open, const QString& lostPort, const QString& portName,
                       const QString& baud, const QString& parity, const QString& stopBits) {
    if (!lostPort.isEmpty()) {
        return QStringLiteral("порт %1 потерян: выберите порт снова (Порт)").arg(lostPort);
    }
    if (!open) return QStringLiteral("порт не открыт");
    return QStringLiteral("%1, %2 8%3%4").arg(portName, baud, parity, stopBits);
}
