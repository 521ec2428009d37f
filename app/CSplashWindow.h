#pragma once
// The splash window: the program's name and version on a calm background, shown at start over
// the main window for ten seconds or until the first key or mouse-button press anywhere, which
// it takes for itself (a key that is a shortcut included).

#include <QObject>
#include <QPointer>
#include <QWidget>

class CSplashWindow final : public QWidget {
    Q_OBJECT
public:
    /// Shows the splash above owner and belonging to it, unless one is up already;
    /// versionLine is drawn under the name.
    static void ShowSplash(const QString& versionLine, QWidget* owner);
    /// Closes the splash, if there is one.
    static void HideSplash();
    /// The splash while it is up, else nullptr.
    static CSplashWindow* Current();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSplashWindow(const QString& versionLine, QWidget* owner);
    ~CSplashWindow() override;

    QString m_version;
};
