// The window in the platform's colours: nothing drawn in a colour of its own, so that a dark
// theme stays dark and readable.

#include "app/CSplashWindow.h"
#include "panes/CBrowserView.h"

#include "../support/StartedApp.h"

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <cmath>

namespace {

// Sets the same dark colours in the active, inactive and disabled groups. It then overrides the
// disabled text colours, so disabled text stays distinct from enabled text.
QPalette DarkPalette()
{
    QPalette dark;
    const QColor window(0x35, 0x35, 0x35), base(0x24, 0x24, 0x24), text(0xee, 0xee, 0xee);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::ToolTipBase, base);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::BrightText, Qt::red);
        dark.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        dark.setColor(group, QPalette::Midlight, QColor(0x45, 0x45, 0x45));
        dark.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x30));
        dark.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        dark.setColor(group, QPalette::Shadow, Qt::black);
    }
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return dark;
}

// The share of an image's pixels that are light (above the middle grey).
double LightShare(const QImage& image)
{
    // Converting first makes pixel() return a plain RGB value whatever format the grabbed image
    // had.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::size_t light = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            light += QColor(rgb.pixel(x, y)).lightness() > 128 ? 1 : 0;
    }
    // Divides the light pixel count by the pixel total. For example, at 900 by 600 there are
    // 540000 pixels, and 81000 light ones give 0.15, the dark limit.
    return static_cast<double>(light) / (static_cast<double>(rgb.width()) * rgb.height());
}

// WCAG's contrast ratio of two colours, from 1 (none) to 21.
double Contrast(const QColor& a, const QColor& b)
{
    // Each channel is linearised, with a linear segment below 0.03928 and a 2.4 power curve above
    // it, then weighted towards green to give relative luminance.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Using max and min makes the ratio independent of argument order. Black against white gives
    // (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each case replaces the application-wide palette, so the fixture's teardown restores the style's
// standard palette before the base teardown. Otherwise the dark palette would carry into later
// tests.
class Looks : public Started {
protected:
    void TearDown() override
    {
        QApplication::setPalette(QApplication::style()->standardPalette());
        Started::TearDown();
    }
};

} // namespace

TEST_F(Looks, TheWindowAndTheSplashTakeTheirColoursFromThePalette)
{
    home.File("notes.txt", "n");
    home.Dir("photos");
    // A fixed size keeps the light share comparable between the light and dark cases.
    frame->resize(900, 600);
    struct Case {
        const char* name;
        QPalette palette;
        bool dark;
    };
    // The light case must be mostly light, above 0.6, and the dark case mostly dark, below 0.15.
    // This holds for both the window and the splash.
    for (const Case& c : {Case{"light", QApplication::style()->standardPalette(), false}, Case{"dark", DarkPalette(), true}}) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);
        // Lets the widgets repaint with the new palette before the grab.
        QCoreApplication::processEvents();
        const double window = LightShare(frame->grab().toImage());
        // The splash is shown over the frame, grabbed and hidden within each case, so it takes the
        // palette that case set.
        CSplashWindow::ShowSplash(QStringLiteral("Tidewell Version 1.2.0"), frame);
        const QImage splashImage = CSplashWindow::Current()->grab().toImage();
        const double splashLight = LightShare(splashImage);
        CSplashWindow::HideSplash();
        if (c.dark) {
            EXPECT_LT(window, 0.15) << "the window is dark";
            EXPECT_LT(splashLight, 0.15) << "the splash is dark";
        } else {
            EXPECT_GT(window, 0.6);
            EXPECT_GT(splashLight, 0.6);
        }
        // The drop highlight must keep text readable in both palettes, with a contrast of at least
        // 4.5 against the palette's text colour.
        EXPECT_GE(Contrast(DropHighlight(c.palette), c.palette.color(QPalette::Text)), 4.5)
            << "a drop target's name stays readable";
    }
}
