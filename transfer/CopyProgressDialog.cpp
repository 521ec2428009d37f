#include "transfer/CopyProgressDialog.h"

#include "core/listing/DirNode.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Drawing every 10 KiB block would slow a fast copy down; a person sees the texts change at
// least this often.
constexpr std::chrono::milliseconds kDrawInterval(50);

// A label of one line whose size never follows its text.
QLabel* FixedLabel(int width)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFixedSize(width, label->fontMetrics().height() + 2);
    return label;
}

QLabel* PathLabel() { return FixedLabel(420); }

} // namespace

CopyProgressDialog::CopyProgressDialog(QWidget* owner)
    : QDialog(owner), m_source(PathLabel()), m_destination(PathLabel()), m_status(PathLabel()), m_timeLeft(PathLabel()),
      m_percentage(FixedLabel(48)), m_bar(new QProgressBar), m_overall(PathLabel()), m_overallTime(PathLabel()),
      m_trailing(new QTimer(this))
{
    m_trailing->setSingleShot(true);
    connect(m_trailing, &QTimer::timeout, this, &CopyProgressDialog::Draw);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Copying..."));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1);  // a range of 0 would draw a busy bar
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &CopyProgressDialog::reject);

    auto* grid = new QGridLayout(this);
    int row = 0;
    for (auto [label, value] : {std::pair{"Source:", m_source}, std::pair{"Destination:", m_destination},
                                std::pair{"Status:", m_status}, std::pair{"Time Left:", m_timeLeft}}) {
        grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
        grid->addWidget(value, row++, 1, 1, 2);
    }
    grid->addWidget(m_bar, row, 0, 1, 2);
    grid->addWidget(m_percentage, row++, 2);
    // The whole copy's rows, shown once it is known to hold more than one file.
    int shown = 0;
    for (auto [label, value] : {std::pair{"All:", m_overall}, std::pair{"All Left:", m_overallTime}}) {
        auto* caption = new QLabel(QString::fromLatin1(label));
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row++, 1, 1, 2);
        caption->hide();
        value->hide();
        m_overallRows[shown++] = caption;
    }
    grid->addWidget(cancel, row, 0, 1, 3, Qt::AlignCenter);
    show();
    repaint();
}

void CopyProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QWidget* owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        move((o.left() + o.right()) / 2 - width() / 2, (o.top() + o.bottom()) / 2 - height() / 2);
    }
}

void CopyProgressDialog::ShowFileNames(const std::string& source, const std::string& target)
{
    m_source->setText(QString::fromStdString(source));
    m_destination->setText(QString::fromStdString(target));
}

void CopyProgressDialog::BeginFileProgress(std::uint64_t total)
{
    m_scale = BarFor(total);
    m_position = 0;
    m_from.reset();
    m_trailing->stop();
    // An empty file gets an empty bar, not a busy one.
    m_bar->setRange(0, std::max(1, m_scale.maximum));
    m_bar->setValue(0);
}

void CopyProgressDialog::ClearFileProgress()
{
    m_trailing->stop();
    m_timeLeft->clear();
    m_status->clear();
    m_percentage->clear();
    m_bar->setValue(0);
}

void CopyProgressDialog::UpdateProgress(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return;
    if (!m_from) {
        // A resumed file starts with what an earlier copy brought: the clock starts now.
        m_from = done;
        m_transferStart = std::time(nullptr);
    }
    m_done = done;
    m_total = total;
    m_position = BarPosition(done, total, m_scale);
    const auto since = std::chrono::steady_clock::now() - m_lastDrawn;
    if (done == 0 || done >= total || since >= kDrawInterval)
        Draw();
    else if (!m_trailing->isActive())
        m_trailing->start(std::chrono::duration_cast<std::chrono::milliseconds>(kDrawInterval - since) + std::chrono::milliseconds(1));
}

void CopyProgressDialog::Draw()
{
    m_trailing->stop();
    m_lastDrawn = std::chrono::steady_clock::now();
    const std::time_t now = std::time(nullptr);
    const std::uint64_t elapsed = now > m_transferStart ? static_cast<std::uint64_t>(now - m_transferStart) : 0;
    const ProgressTexts texts = ProgressTextsFor(m_done, m_total, elapsed, m_from.value_or(0));
    m_timeLeft->setText(QString::fromStdString(texts.timeLeft));
    m_status->setText(QString::fromStdString(texts.status));
    m_percentage->setText(QString::fromStdString(texts.percentage));
    m_bar->setValue(m_position);
}

void CopyProgressDialog::SetTotals(int files, std::uint64_t bytes, int unknownSizes, bool complete)
{
    m_files = files;
    m_bytes = bytes;
    m_unknownSizes = unknownSizes;
    m_complete = complete;
    m_overallStart = std::chrono::steady_clock::now();
    for (QWidget* row : {m_overallRows[0], m_overallRows[1], static_cast<QWidget*>(m_overall), static_cast<QWidget*>(m_overallTime)})
        row->show();
}

void CopyProgressDialog::UpdateOverall(int filesDone, std::uint64_t bytesDone)
{
    // Every block reports; a person reads a change of file at once and the bytes now and then.
    const auto now = std::chrono::steady_clock::now();
    if (m_overallStart == std::chrono::steady_clock::time_point{} || (filesDone == m_overallFiles && now - m_overallDrawn < kDrawInterval))
        return;
    m_overallDrawn = now;
    m_overallFiles = filesDone;
    // "3 of 12 files, 4.2 MB of 10.5 MB"; what is not known is said to be so.
    const std::string of = m_complete ? " of " : " of at least ";
    std::string text = std::to_string(filesDone) + of + std::to_string(m_files) + (m_files == 1 ? " file, " : " files, ") +
                       ShortSize(bytesDone) + " of " + ShortSize(m_bytes);
    if (m_unknownSizes > 0)
        text += " (" + std::to_string(m_unknownSizes) + " of unknown size)";
    m_overall->setText(QString::fromStdString(text));
    const double elapsed = std::chrono::duration<double>(now - m_overallStart).count();
    std::string left = "unknown";
    if (m_complete && m_unknownSizes == 0 && bytesDone > 0 && elapsed >= 1 && m_bytes >= bytesDone)
        left = FormatDuration(static_cast<std::uint64_t>(static_cast<double>(m_bytes - bytesDone) * elapsed / static_cast<double>(bytesDone)));
    m_overallTime->setText(QString::fromStdString(left));
}

void CopyProgressDialog::reject() { close(); }

void CopyProgressDialog::closeEvent(QCloseEvent* event)
{
    // Cancel, Escape and the close box all stop the copy (when it still runs) and end the
    // dialog, which then deletes itself.
    if (!m_canceled) {
        m_canceled = true;
        emit canceled();
    }
    event->accept();
}
