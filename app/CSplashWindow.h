#pragma once
// The splash window: the program's name and version on a calm background, shown at start for
// ten seconds or until the first key or mouse-button press anywhere, which it takes for itself.

#include <QObject>
#include <QPointer>
#include <QWidget>

class CSplashWindow final : public QWidget {
    Q_OBJECT
public:
    /// Shows the splash, unless one is up already; versionLine is drawn under the name.
    static void ShowSplash(const QString& versionLine);
    /// Closes the splash, if there is one.
    static void HideSplash();
    /// The splash while it is up, else nullptr.
    static CSplashWindow* Current();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CSplashWindow(const QString& versionLine);
    ~CSplashWindow() override;

    QString m_version;
};
