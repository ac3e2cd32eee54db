// The start-up's choice of display platform: X11 through XWayland on a Wayland session, and never
// against the user's own choice.
#include "app/StartUp.h"

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QStyle>
#include <gtest/gtest.h>
#include <optional>

namespace {

// An empty optional removes the variable, while an empty string sets it to nothing; the cases need
// both states.
void SetOrUnset(const char* name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

TEST(PreferX11OnWayland, AsksForXcbOnlyOnAWaylandSessionWithAnXDisplayAndNoChoiceMade)
{
    struct Case
    {
        std::optional<QByteArray> Wayland, Display, Platform;
        // No value means that QT_QPA_PLATFORM must still be unset after the call.
        std::optional<QByteArray> Expected;
    };
    // The last case has WAYLAND_DISPLAY set but empty, which counts as no Wayland session.
    const Case cases[] = {
        {"wayland-0", ":0", std::nullopt, "xcb"},
        {"wayland-0", ":0", "wayland", "wayland"},               // the user's choice stands
        {"wayland-0", std::nullopt, std::nullopt, std::nullopt}, // no XWayland: Qt's own choice
        {std::nullopt, ":0", std::nullopt, std::nullopt},        // plain X11 session
        {"", ":0", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Wayland.value_or("<unset>").toStdString() + " / " +
                     c.Display.value_or("<unset>").toStdString() + " / " +
                     c.Platform.value_or("<unset>").toStdString());
        // All three are set or removed in each case because the environment belongs to the whole
        // process: the "xcb" written in the first case would otherwise look like the user's choice
        // in the next ones.
        SetOrUnset("WAYLAND_DISPLAY", c.Wayland);
        SetOrUnset("DISPLAY", c.Display);
        SetOrUnset("QT_QPA_PLATFORM", c.Platform);
        PreferX11OnWayland();
        // qgetenv gives an empty array both for an unset and for an empty variable, so whether it
        // is set has to be asked separately.
        const std::optional<QByteArray> platform = qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                                                       ? std::optional(qgetenv("QT_QPA_PLATFORM"))
                                                       : std::nullopt;
        EXPECT_EQ(platform, c.Expected);
    }
}

// The missing style has to come first, while no sheet is applied yet; the second call leaves the
// built-in sheet on the shared application object.
TEST(VisualStyle, AMissingStyleIsReportedAndTheDefaultLookStays)
{
    // Collects the reports of both calls, so a size still at 1 after the second means that it
    // added none.
    QStringList reported;
    const auto report = [&](const QString& text) { reported << text; };
    const QString styleBefore = QApplication::style()->name();
    const QFont fontBefore = QApplication::font();

    ApplyVisualStyle(*qApp, QStringLiteral(":/style/NoSuchStyle.qss"), report);
    // The report gives the style's display name, not the path that was tried.
    EXPECT_EQ(reported, QStringList{QStringLiteral("Style 'Aqua Light Slate' not found.")});
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::style()->name(), styleBefore);
    EXPECT_EQ(QApplication::font(), fontBefore);

    ApplyVisualStyle(*qApp, QString::fromLatin1(VisualStylePath), report);
    EXPECT_EQ(reported.size(), 1) << "the built-in style is found";
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QTabWidget"))) << "the sheet is applied";
}

} // namespace
