// A QLabel or QMessageBox left to guess its text format draws markup: outside text (an account's
// name from a link, a title from the service) holding "<img src=file:///…>" or "<font>" would be
// rendered. The house form gives every label and message box a text format: made through
// ui::plainLabel, or with setTextFormat on the new object in the code that makes it, or in the
// constructor of a class derived from one. This test finds every label or message box of the
// product code that misses it, and the static QMessageBox helpers, which always guess.

#include "source_code.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

using habits::codeOnly;

const QString widgets = QStringLiteral("(?:QLabel|QMessageBox)");

// Where the brace block around `at` ends (the file's end at the outermost level).
qsizetype blockEnd(const QString& code, qsizetype at) {
    int depth = 0;
    for (qsizetype i = at; i < code.size(); ++i) {
        if (code[i] == QLatin1Char('{')) {
            ++depth;
        } else if (code[i] == QLatin1Char('}')) {
            if (--depth < 0)
                return i;
        }
    }
    return code.size();
}

// Where the bracket opened at `open` closes, or the code's end.
qsizetype closing(const QString& code, qsizetype open) {
    const QChar left = code[open];
    const QChar right = left == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char('}');
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code[i] == left)
            ++depth;
        else if (code[i] == right && --depth == 0)
            return i;
    }
    return code.size();
}

bool setsFormat(const QString& code, const QString& object, const QString& access, qsizetype from,
                qsizetype to) {
    const QRegularExpression call(QStringLiteral("\\b%1\\s*%2\\s*setTextFormat\\s*\\(")
                                      .arg(QRegularExpression::escape(object), access));
    const QRegularExpressionMatch found = call.match(code, from);
    return found.hasMatch() && found.capturedStart() < to;
}

// Whether every constructor of `name` that has a body calls setTextFormat in it.
bool constructorsSetFormat(const QString& code, const QString& name) {
    const QRegularExpression head(QStringLiteral("(?<![~\\w])%1\\s*\\(").arg(name));
    bool any = false;
    for (auto it = head.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString before = code.left(m.capturedStart()).trimmed();
        if (before.endsWith(QLatin1String("new")) || before.endsWith(QLatin1String("class")))
            continue;
        qsizetype i = closing(code, m.capturedEnd() - 1) + 1;
        // The initialiser list (members in parentheses or braces), up to the body or a ';'.
        while (i < code.size() && code[i] != QLatin1Char(';')) {
            if (code[i] == QLatin1Char('(')) {
                i = closing(code, i) + 1;
            } else if (code[i] == QLatin1Char('{')) {
                const QString lead = code.left(i).trimmed();
                const QChar last = lead.isEmpty() ? QChar() : lead.back();
                if (last.isLetterOrNumber() || last == QLatin1Char('_')) {
                    if (!lead.endsWith(QLatin1String("override")) &&
                        !lead.endsWith(QLatin1String("noexcept"))) {
                        i = closing(code, i) + 1; // a member's brace initialiser
                        continue;
                    }
                }
                any = true;
                const qsizetype end = closing(code, i);
                if (!QRegularExpression(QStringLiteral("(?<![.>\\w])setTextFormat\\s*\\("))
                         .match(code.mid(i, end - i))
                         .hasMatch())
                    return false;
                break;
            } else {
                ++i;
            }
        }
    }
    return any;
}

// One line per label or message box without a text format: "<line>: <text of the line>".
// `unit` is the code the classes of `source` may define their members in (its header and
// source file together); empty means the source alone.
QStringList plainTextFaults(const QString& source, const QString& unit = QString()) {
    const QString code = codeOnly(source);
    const QString unitCode = unit.isEmpty() ? code : codeOnly(unit);
    QList<qsizetype> faults;
    // A new label or box: named by the variable or member it goes into, and given a format
    // before the block that makes it ends.
    static const QRegularExpression made(QStringLiteral("\\bnew\\s+%1\\b").arg(widgets));
    static const QRegularExpression target(
        QStringLiteral("(?:\\b(\\w+)\\s*(?<![=!<>])=|\\b(\\w+)\\s*[({])\\s*$"));
    for (auto it = made.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch name = target.match(code.left(m.capturedStart()));
        const QString object = name.captured(1).isEmpty() ? name.captured(2) : name.captured(1);
        if (object.isEmpty() || !setsFormat(code, object, QStringLiteral("->"), m.capturedEnd(),
                                            blockEnd(code, m.capturedEnd())))
            faults << m.capturedStart();
    }
    // A label or box as a variable or member of its own.
    static const QRegularExpression held(QStringLiteral("\\b%1\\s+(\\w+)\\s*[({;]").arg(widgets));
    for (auto it = held.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!setsFormat(unitCode, m.captured(1), QStringLiteral("\\."), 0, unitCode.size()))
            faults << m.capturedStart();
    }
    // A class of our own that is a label or box.
    static const QRegularExpression derived(
        QStringLiteral("\\bclass\\s+(\\w+)(?:\\s+final)?\\s*:[^{;]*\\bpublic\\s+%1\\b")
            .arg(widgets));
    for (auto it = derived.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!constructorsSetFormat(unitCode, m.captured(1)))
            faults << m.capturedStart();
    }
    // The static helpers make a box that guesses, with no way to tell it otherwise.
    static const QRegularExpression helper(
        QStringLiteral("\\bQMessageBox\\s*::\\s*(?:information|warning|critical|question|about)"
                       "\\s*\\("));
    for (auto it = helper.globalMatch(code); it.hasNext();)
        faults << it.next().capturedStart();

    QStringList lines;
    for (const qsizetype at : faults) {
        const qsizetype lineStart = code.lastIndexOf(QLatin1Char('\n'), at) + 1;
        const qsizetype lineEnd = source.indexOf(QLatin1Char('\n'), at);
        lines << QStringLiteral("%1: %2")
                     .arg(code.left(at).count(QLatin1Char('\n')) + 1)
                     .arg(source.mid(lineStart, lineEnd - lineStart).trimmed());
    }
    return lines;
}

TEST(PlainTextHabits, TheCheckTellsLabelsWithAFormatFromTheOthers) {
    const char* const allowed[] = {
        "auto* title = ui::plainLabel(account.title(), this);",
        "auto* label = new QLabel(text, this);\nlabel->setWordWrap(true);\n"
        "label->setTextFormat(Qt::PlainText);",
        "_hint = new QLabel(this);\n_hint->setTextFormat(Qt::PlainText);",
        "Screen::Screen() : _hint(new QLabel(this)) {\n_hint->setTextFormat(Qt::PlainText); }",
        "QLabel probe;\nprobe.setTextFormat(Qt::PlainText);\nprobe.setText(name);",
        "auto* box = new QMessageBox(this);\nbox->setTextFormat(Qt::PlainText);",
        "class Tag final : public QLabel {\npublic:\n  Tag(QWidget* p) : QLabel(p), _n{0} {\n"
        "    setTextFormat(Qt::PlainText);\n  }\n  int _n;\n};",
        "// new QLabel(text) in a comment\nQString s = \"QMessageBox::warning(\";",
        "QLabel* label = findChild<QLabel*>(name);\nlabel->setText(text);",
    };
    const char* const refused[] = {
        "auto* label = new QLabel(text, this);\nlabel->setWordWrap(true);",
        "layout->addWidget(new QLabel(issuer));",
        "auto* a = new QLabel(x);\na->setWordWrap(true);\n}\nvoid f() { "
        "a->setTextFormat(Qt::PlainText); }",
        "auto* other = new QLabel(x);\nlabel->setTextFormat(Qt::PlainText);",
        "QLabel probe;\nprobe.setText(name);",
        "auto* box = new QMessageBox(QMessageBox::Warning, title, text);\nbox->exec();",
        "QMessageBox::warning(this, title, text);",
        "class Tag final : public QLabel {\npublic:\n  explicit Tag(QWidget* p) : QLabel(p) {\n"
        "    setWordWrap(true);\n  }\n};",
    };
    for (const char* text : allowed)
        EXPECT_TRUE(plainTextFaults(QString::fromUtf8(text)).isEmpty())
            << text << "\n"
            << plainTextFaults(QString::fromUtf8(text)).join('\n').toStdString();
    for (const char* text : refused)
        EXPECT_EQ(plainTextFaults(QString::fromUtf8(text)).size(), 1) << text;
}

TEST(PlainTextHabits, EveryLabelOfTheProductHasATextFormat) {
    const QDir root(QStringLiteral(KEYWELL_SOURCE_DIR));
    int files = 0;
    QStringList faults;
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    for (const QString folder : {"app", "host"}) {
        QDirIterator it(root.filePath(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString source = read(path);
            ASSERT_FALSE(source.isNull()) << path.toStdString();
            ++files;
            // A class declared in a header has its constructors in the source file beside it.
            const QFileInfo info(path);
            const QString sibling =
                info.dir().filePath(info.completeBaseName() + (info.suffix() == QLatin1String("h")
                                                                   ? QStringLiteral(".cpp")
                                                                   : QStringLiteral(".h")));
            const QString unit = source + QLatin1Char('\n') + read(sibling);
            for (const QString& fault : plainTextFaults(source, unit))
                faults << root.relativeFilePath(path) + QLatin1Char(':') + fault;
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(faults.isEmpty()) << "labels or message boxes without a text format:\n"
                                  << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
