/*
 * Builds and runs the modal question shown when a copy meets something at its target. The
 * constructor writes a headline for one of three cases, lays out the source and target details,
 * and offers a radio button for each ConflictChoice, enabled by what the conflict allows, with one
 * of them preselected. answer() then reads the checked button, the apply-to-all box and the
 * trimmed new name. AnswerPlainly lets a plain yes/no answer stand in for the buttons, showEvent
 * places the dialog beside another widget, and AskInDialog runs the dialog and turns anything but
 * acceptance into a cancel.
 */
#include "transfer/ConflictDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// The part after the last '/'; a path with no slash comes back whole, since npos + 1 wraps to 0.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Plain-text format makes names containing markup characters show literally; the text can be
// selected but not edited.
QLabel* Plain(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ConflictDialog::ConflictDialog(const Conflict& conflict, QWidget* beside, QWidget* parent)
    : QDialog(parent), m_conflict(conflict), m_beside(beside), m_all(new QCheckBox(QStringLiteral("&Apply to all remaining conflicts in this copy"))),
      m_newName(new QLineEdit(Text(conflict.freeName)))
{
    setWindowTitle(QStringLiteral("File Exists"));
    const std::string name = NameOf(conflict.target.path);
    std::string headline;
    // No target means only an unfinished copy was found, so its partial size is shown. Differing
    // kinds mean a directory stands where a file goes, or the reverse.
    if (!conflict.targetExists)
        headline = "An unfinished copy of \"" + name + "\" is at the target (" + DescribeSize(conflict.partial) + ").";
    else if (conflict.kindsDiffer())
        headline = conflict.target.directory ? "A directory named \"" + name + "\" is in the way of this file."
                                             : "A file named \"" + name + "\" is in the way of this directory.";
    else
        headline = "\"" + name + "\" exists already at the target.";

    auto* layout = new QVBoxLayout(this);
    auto* top = Plain(Text(headline));
    QFont bold = top->font();
    bold.setBold(true);
    top->setFont(bold);
    layout->addWidget(top);

    // Both sides, the newer time marked.
    const auto& from = conflict.source;
    const auto& to = conflict.target;
    // Both times must be known to mark one as newer; equal times mark neither.
    const bool sourceNewer = from.modified && to.modified && *from.modified > *to.modified;
    const bool targetNewer = from.modified && to.modified && *to.modified > *from.modified;
    auto* grid = new QGridLayout;
    int row = 0;
    // Adds three rows for a side (path and machine, size or "a directory", time) with the label in
    // the first row. A side not shown adds nothing, so the target is left out when it does not
    // exist.
    const auto side = [&](const char* label, const ConflictSide& s, bool newer, bool shown) {
        if (!shown)
            return;
        grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0, Qt::AlignTop);
        grid->addWidget(Plain(Text(s.path + "\non " + s.machine)), row++, 1);
        grid->addWidget(Plain(Text(s.directory ? std::string("a directory") : DescribeSize(s.size))), row++, 1);
        grid->addWidget(Plain(Text(DescribeTime(s.modified) + (newer ? "  (newer)" : ""))), row++, 1);
    };
    side("Source:", from, sourceNewer, true);
    side("Target:", to, targetNewer, conflict.targetExists);
    layout->addLayout(grid);

    const std::optional<std::uint64_t> resumeAt = conflict.ResumeAt();
    const struct {
        ConflictChoice choice;
        std::string label;
        bool enabled;
    } choices[] = {
        {ConflictChoice::Overwrite, conflict.targetExists ? "&Overwrite" : "Start &over", !conflict.kindsDiffer()},
        {ConflictChoice::OverwriteIfNewer, "Overwrite if the source is &newer", conflict.targetExists && !conflict.kindsDiffer()},
        {ConflictChoice::OverwriteIfDifferentSize, "Overwrite if the si&ze differs", conflict.targetExists && !conflict.kindsDiffer()},
        {ConflictChoice::Resume, resumeAt ? "&Resume after " + DescribeSize(resumeAt) : std::string("&Resume (the target is not shorter)"),
         resumeAt.has_value()},
        {ConflictChoice::Rename, "Re&name to:", conflict.targetExists},
        {ConflictChoice::Skip, "&Skip", true},
    };
    for (const auto& c : choices) {
        auto* button = new QRadioButton(Text(c.label));
        button->setEnabled(c.enabled);
        // m_buttons maps each choice to its button; the preselection and answer() both go through
        // it.
        m_buttons[c.choice] = button;
        if (c.choice == ConflictChoice::Rename) {
            auto* line = new QHBoxLayout;
            line->addWidget(button);
            line->addWidget(m_newName);
            layout->addLayout(line);
            // The name field is enabled only while Rename is checked, and it starts disabled
            // because Rename is never preselected.
            connect(button, &QRadioButton::toggled, m_newName, &QWidget::setEnabled);
            m_newName->setEnabled(false);
        } else {
            layout->addWidget(button);
        }
    }
    // The likely wish first: continue an unfinished copy of ours, else overwrite, else skip.
    // A target that is merely shorter may be another file altogether: never resumed unasked.
    const ConflictChoice preferred = resumeAt && conflict.partial ? ConflictChoice::Resume
                                     : conflict.kindsDiffer() ? ConflictChoice::Skip
                                                              : ConflictChoice::Overwrite;
    // Checking one radio button unchecks the others, since they share a parent and are
    // auto-exclusive.
    m_buttons[preferred]->setChecked(true);
    layout->addWidget(m_all);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QDialogButtonBox::Ok);
    // RejectRole sends this button through rejected to reject, which AskInDialog reports as a
    // cancel.
    buttons->addButton(QStringLiteral("&Cancel Copy"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_buttons[preferred]->setFocus();
}

int ConflictDialog::AnswerPlainly(PromptAnswer answer)
{
    m_plain = true;
    // Yes maps to Overwrite and anything else to Skip. applyToAll and newName keep their defaults,
    // and returning Accepted makes AskInDialog go on to answer().
    m_plainChoice = answer == PromptAnswer::Yes ? ConflictChoice::Overwrite : ConflictChoice::Skip;
    return QDialog::Accepted;
}

ConflictAnswer ConflictDialog::answer() const
{
    ConflictAnswer answer;
    if (m_plain) {
        answer.choice = m_plainChoice;
        return answer;
    }
    // The loop takes the checked button; if none were checked, the choice would keep
    // ConflictAnswer's default.
    for (const auto& [choice, button] : m_buttons) {
        if (button->isChecked())
            answer.choice = choice;
    }
    answer.applyToAll = m_all->isChecked();
    if (answer.choice == ConflictChoice::Rename)
        answer.newName = m_newName->text().trimmed().toStdString();
    return answer;
}

// Runs after the base showEvent so that the dialog's frame size is known. Example: beside spans x
// 100..499 and the dialog is 300 wide, so it goes to x 507. If 507 + 300 passed room.right(), it
// would go to 100 - 8 - 300 = -208, and a negative x below room.left() moves it under the other
// widget at its left edge.
void ConflictDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_beside == nullptr)
        return;
    // Right of the progress dialog, else left of it, else below it: never over its lines.
    const QRect next = m_beside->frameGeometry();
    const QScreen* screen = m_beside->screen() != nullptr ? m_beside->screen() : QGuiApplication::primaryScreen();
    // Without any screen, a 32768-pixel square stands in as room, so the first position is kept.
    const QRect room = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    const QSize size = frameGeometry().size();
    QPoint at(next.right() + 8, next.top());
    if (at.x() + size.width() > room.right())
        at.setX(next.left() - 8 - size.width());
    if (at.x() < room.left())
        at = QPoint(next.left(), next.bottom() + 8);
    move(at);
}

ConflictAnswer AskInDialog(const Conflict& conflict, QWidget* beside, QWidget* parent)
{
    ConflictDialog dialog(conflict, beside, parent);
    // Any result but Accepted (Cancel Copy, Escape or the close box) gives an answer that has only
    // cancel set.
    if (Prompt().RunDialog(dialog) != QDialog::Accepted) {
        ConflictAnswer stop;
        stop.cancel = true;
        return stop;
    }
    return dialog.answer();
}
