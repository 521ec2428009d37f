#pragma once
// "Copying...": the modeless dialog of one copy. It names the file being copied and its
// destination, and shows the current file's progress bar, bytes, rate, time left and
// percentage; for many files also the whole copy's files and bytes done of all and its time
// left. Its Cancel (or Close) is the only way to stop a copy: it says so with canceled().
// The texts sit in labels of a fixed size, so that changing them costs a repaint of the label
// and never a new layout of the dialog.

#include "core/transfer/ProgressMath.h"

#include <QDialog>
#include <chrono>
#include <ctime>
#include <optional>

class QLabel;
class QProgressBar;
class QTimer;

class CopyProgressDialog final : public QDialog {
    Q_OBJECT
public:
    /// Shown at once, centred over owner; deletes itself when its window closes.
    explicit CopyProgressDialog(QWidget* owner);

    void ShowFileNames(const std::string& source, const std::string& target);
    void BeginFileProgress(std::uint64_t total);
    /// No file is moving (a question about one is up): the file's figures and bar go blank.
    void ClearFileProgress();
    /// Shows done of total bytes. Drawing is kept to one in 50 ms; figures held back by that
    /// are drawn when the 50 ms are up, so the latest ones show even while the copy waits.
    void UpdateProgress(std::uint64_t done, std::uint64_t total);

    /// The whole copy holds files files of bytes bytes (see CopyObserver::Totals).
    void SetTotals(int files, std::uint64_t bytes, int unknownSizes, bool complete);
    void UpdateOverall(int filesDone, std::uint64_t bytesDone);

    QLabel* overallText() const { return m_overall; }
    QLabel* overallTimeText() const { return m_overallTime; }
    QLabel* sourceText() const { return m_source; }
    QLabel* destinationText() const { return m_destination; }
    QLabel* statusText() const { return m_status; }
    QLabel* percentageText() const { return m_percentage; }
    QProgressBar* bar() const { return m_bar; }
    /// Where the bar stands, drawn or not yet.
    int barPosition() const { return m_position; }

    /// Cancel, Escape or the close box: canceled() (once), and the dialog closes.
    void reject() override;

signals:
    void canceled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Draw();

    QLabel* m_source;
    QLabel* m_destination;
    QLabel* m_status;
    QLabel* m_timeLeft;
    QLabel* m_percentage;
    QProgressBar* m_bar;
    QLabel* m_overall;
    QLabel* m_overallTime;
    QWidget* m_overallRows[2] = {};
    int m_files = 0;
    std::uint64_t m_bytes = 0;
    int m_unknownSizes = 0;
    bool m_complete = true;
    std::chrono::steady_clock::time_point m_overallStart{};
    std::chrono::steady_clock::time_point m_overallDrawn{};
    int m_overallFiles = -1;  // the files done last drawn
    BarScale m_scale;
    int m_position = 0;
    std::time_t m_transferStart = 0;
    std::optional<std::uint64_t> m_from;  // the file's bytes when this copy of it began
    std::chrono::steady_clock::time_point m_lastDrawn{};
    std::uint64_t m_done = 0;   // the latest figures, drawn or not yet
    std::uint64_t m_total = 0;
    QTimer* m_trailing;         // draws figures the interval held back
    bool m_canceled = false;
};
