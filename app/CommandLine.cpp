// The command line, read before the application object exists so that it needs no display.
#include "app/CommandLine.h"

#include "BuildSettings.h"

#include <QCommandLineParser>
#include <array>

namespace {

// Qt's own application options, which Qt reads itself (with a value unless a flag).
constexpr std::array QtOptionsWithValue = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
constexpr std::array QtFlags = {"reverse", "widgetcount"};

// names is a template parameter because the two option arrays differ in length and therefore in
// type.
bool IsOneOf(const QString& name, const auto& names)
{
    for (const char* candidate : names)
        if (name == QLatin1String(candidate))
            return true;
    return false;
}

// The arguments without Qt's own options.
QStringList WithoutQtOptions(const QStringList& arguments)
{
    QStringList ours;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString name = argument;
        // One dash or two makes no difference: "-style" and "--style" both become "style".
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        // For "--style=fusion", name is "style=fusion" and bare is "style"; bare is looked up,
        // while name still tells whether a value was attached.
        const QString bare = name.section(QLatin1Char('='), 0, 0);
        // Index 0 is the program's path, which is kept because the parser skips the first entry.
        // For "-style fusion" both arguments are dropped, for "-style=fusion" just the one. If the
        // value is missing at the end, the extra step merely ends the loop.
        if (i > 0 && argument.startsWith(QLatin1Char('-')) && IsOneOf(bare, QtOptionsWithValue)) {
            if (!name.contains(QLatin1Char('=')))
                ++i; // its value
            continue;
        }
        if (i > 0 && argument.startsWith(QLatin1Char('-')) &&
            (IsOneOf(bare, QtFlags) || bare == QLatin1String("qmljsdebugger")))
            continue;
        ours << argument;
    }
    return ours;
}

} // namespace

CommandLineAnswer ReadCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Reads "-help" as the long option help, not as the short options h, e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Keeps the week's economic calendar in view over your trading terminal."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help and ends."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays the version and ends."));
    parser.addOptions({help, version});

    CommandLineAnswer answer;
    // parse() only records what it finds, where process() would print and exit by itself. The
    // order of the tests matters: an unknown option wins over help, help over version, and both
    // over a stray argument.
    if (!parser.parse(WithoutQtOptions(arguments))) {
        QString error = parser.errorText();
        // The sentence goes on with the hint in brackets, so a closing full stop is removed.
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        answer = {false, 2, {}, QStringLiteral("kalvora: %1 (see kalvora --help)").arg(error)};
    } else if (parser.isSet(help)) {
        // Without an application object the parser cannot know the program's name and writes a
        // placeholder into the help text, which is replaced here.
        answer = {false,
                  0,
                  parser.helpText().replace(QLatin1String("<executable_name>"), QLatin1String("kalvora")),
                  {}};
    } else if (parser.isSet(version)) {
        answer = {false, 0, QStringLiteral("kalvora %1\n").arg(QLatin1String(KALVORA_VERSION_TEXT)), {}};
    } else if (!parser.positionalArguments().isEmpty()) {
        answer = {false,
                  2,
                  {},
                  QStringLiteral("kalvora: unknown argument '%1' (see kalvora --help)")
                      .arg(parser.positionalArguments().first())};
    }
    // If no branch applied, the answer still has its defaults, and Run is true.
    return answer;
}
