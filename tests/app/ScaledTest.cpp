// The window on a screen of twice the pixels (QT_SCALE_FACTOR=2): every icon it shows has the
// pixels for that size, none is a small picture blown up.

#include "app/CAboutBox.h"
#include "app/ProgramIcon.h"
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"

#include "../support/StartedApp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QToolBar>
#include <cstdlib>

namespace {

// Before the application object exists: this test program's screens are all scaled.
const bool scaled = ::setenv("QT_SCALE_FACTOR", "2", 1) == 0;

// The pixels icon gives for size on this screen.
QSize Pixels(const QIcon& icon, QSize size) { return icon.pixmap(size).size(); }

} // namespace

TEST_F(Started, EveryIconHasThePixelsOfAScreenScaledTwice)
{
    ASSERT_TRUE(scaled);
    ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0);

    EXPECT_EQ(Pixels(QApplication::windowIcon(), QSize(32, 32)), QSize(64, 64)) << "the window's icon";
    EXPECT_EQ(Pixels(ProgramIcon(), QSize(128, 128)), QSize(256, 256));

    const QSize toolbar = frame->toolBar()->iconSize();
    for (QAction* action : frame->toolBar()->actions()) {
        if (action->isSeparator())
            continue;
        SCOPED_TRACE(action->text().toStdString());
        ASSERT_FALSE(action->icon().isNull()) << "every button has its picture";
        const QSize pixels = Pixels(action->icon(), toolbar);
        EXPECT_GE(pixels.height(), 2 * toolbar.height() - 2) << pixels.width() << " x " << pixels.height();
    }

    home.Dir("folder");
    CBrowserView* tree = frame->Tree(0);
    const QIcon folder = tree->rootItem()->child(0) != nullptr ? tree->rootItem()->child(0)->icon(0) : QIcon();
    ASSERT_FALSE(folder.isNull());
    EXPECT_GE(Pixels(folder, tree->iconSize()).height(), 2 * tree->iconSize().height()) << "the tree's folders";

    RegistryKeyPath keyPath;
    CAboutBox about(keyPath);
    const QLabel* picture = nullptr;
    for (const QLabel* label : about.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            picture = label;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().devicePixelRatio(), 2.0) << "the About box's icon";
    EXPECT_EQ(picture->pixmap().size(), QSize(128, 128));
}
