/*
 * Maps Qt keys to X keysyms and to the names of those keysyms. Both functions test the same ranges
 * (letters, digits, F1 to F24) and then the same table, so a key has a name exactly when it has a
 * keysym. A range added to one must be added to the other.
 */
#include "platform/KeySym.h"

namespace velkarin::KeySym {

namespace {

struct Named
{
    Qt::Key key;
    quint32 keysym;
    const char *name;
};

// Keys outside the letter, digit and function-key ranges; values from X11/keysymdef.h.
constexpr Named namedKeys[] = {
    {Qt::Key_Space, 0x0020, "space"},         {Qt::Key_Escape, 0xff1b, "Escape"},
    {Qt::Key_Tab, 0xff09, "Tab"},             {Qt::Key_Backspace, 0xff08, "BackSpace"},
    {Qt::Key_Return, 0xff0d, "Return"},       {Qt::Key_Insert, 0xff63, "Insert"},
    {Qt::Key_Delete, 0xffff, "Delete"},       {Qt::Key_Home, 0xff50, "Home"},
    {Qt::Key_End, 0xff57, "End"},             {Qt::Key_PageUp, 0xff55, "Page_Up"},
    {Qt::Key_PageDown, 0xff56, "Page_Down"},  {Qt::Key_Left, 0xff51, "Left"},
    {Qt::Key_Up, 0xff52, "Up"},               {Qt::Key_Right, 0xff53, "Right"},
    {Qt::Key_Down, 0xff54, "Down"},
};

// The function-key keysyms are consecutive: F5 is 0xffbe + 4 = 0xffc2.
constexpr quint32 keysymF1 = 0xffbe;

} // namespace

std::optional<quint32> fromQtKey(Qt::Key key)
{
    // Qt's letter keys carry the upper-case codes: Key_G is 0x47, so 0x47 - 0x41 + 0x61 = 0x67,
    // which is 'g'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a'); // Latin-1 keysyms equal their code points
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint32(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return keysymF1 + quint32(key - Qt::Key_F1);
    for (const Named &named : namedKeys) {
        if (named.key == key)
            return named.keysym;
    }
    return std::nullopt;
}

QString name(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(char16_t(key - Qt::Key_A + 'a')));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(char16_t(key)));
    // Counted from one: Key_F5 - Key_F1 is 4, which gives "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    for (const Named &named : namedKeys) {
        if (named.key == key)
            return QString::fromLatin1(named.name);
    }
    return {};
}

} // namespace velkarin::KeySym
