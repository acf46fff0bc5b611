/*
 * Shows a set of preferences as check boxes and reports the user's edits, holding the current
 * values in m_preferences. Values flow two ways: setPreferences() fills the boxes silently, while
 * a user's toggle runs changed(), which reads the boxes back and emits the whole set. Both end by
 * refreshing which controls are enabled. Forgetting recent items is only requested by signal; the
 * button follows what setHasRecent() was last told.
 */
#include "ui/GeneralSettings.h"

#include "ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velkarin {

GeneralSettings::GeneralSettings(QWidget *parent)
    : QWidget(parent)
{
    // Every box made here reports to the same slot, so a new preference also needs its line in
    // setPreferences(), changed() and tabOrder().
    const auto box = [this](const QString &text, const char *name, const QString &tip) {
        auto *check = new QCheckBox(text, this);
        check->setObjectName(QString::fromLatin1(name));
        check->setToolTip(tip);
        connect(check, &QCheckBox::toggled, this, &GeneralSettings::changed);
        return check;
    };
    auto *title = new QLabel(tr("General"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAccessibleName(tr("General settings"));

    m_recentFirst = box(tr("Recently &opened first"), "recentFirst",
                        tr("With nothing typed, the items you opened last come first; when you type, "
                           "among equally good matches too"));
    m_remember = box(tr("Remem&ber recently opened items"), "rememberRecent",
                     tr("Keeps the pages you open through Velkarin and when, on this computer only"));
    m_forget = new QPushButton(tr("&Forget recent items"), this);
    m_forget->setObjectName(QStringLiteral("forgetRecent"));
    // In a dialog, push buttons are auto-default, and Enter pressed elsewhere could otherwise
    // trigger this one.
    m_forget->setAutoDefault(false);
    connect(m_forget, &QPushButton::clicked, this, &GeneralSettings::forgetRecentRequested);
    m_starred = box(tr("Include &starred repositories"), "includeStarred",
                    tr("Each account's starred repositories join its own, marked with a star"));
    m_hideArchived = box(tr("Hide arc&hived repositories"), "hideArchived",
                         tr("Left out of the panel and the launchers; kept in the catalogue"));
    m_hideForks = box(tr("Hide for&ks"), "hideForks",
                      tr("Left out of the panel and the launchers; kept in the catalogue"));

    auto *recentRow = new QHBoxLayout;
    recentRow->addWidget(m_remember);
    recentRow->addStretch(1);
    recentRow->addWidget(m_forget);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    layout->addWidget(m_recentFirst);
    layout->addLayout(recentRow);
    layout->addWidget(m_starred);
    layout->addWidget(m_hideArchived);
    layout->addWidget(m_hideForks);

    // Must come after all five boxes exist, since it sets each of them.
    setPreferences(Preferences());
}

void GeneralSettings::setPreferences(const Preferences &preferences)
{
    m_preferences = preferences;
    // Without the blockers, the first box to flip would run changed() while later boxes still held
    // old values: turning on both the first box and the starred one would announce starred as off
    // and overwrite m_preferences with that. They also let a listener hand the settings back from
    // preferencesChanged without a loop.
    const QSignalBlocker a(m_recentFirst), b(m_remember), c(m_starred), d(m_hideArchived), e(m_hideForks);
    m_recentFirst->setChecked(preferences.recentFirst);
    m_remember->setChecked(preferences.rememberRecent);
    m_starred->setChecked(preferences.includeStarred);
    m_hideArchived->setChecked(preferences.hideArchived);
    m_hideForks->setChecked(preferences.hideForks);
    // Called directly because the blocked toggles don't reach changed().
    updateEnabled();
}

void GeneralSettings::setHasRecent(bool hasRecent)
{
    m_hasRecent = hasRecent;
    updateEnabled();
}

QList<QWidget *> GeneralSettings::tabOrder() const
{
    // Follows the layout from top to bottom, with the forget button after the box it shares a row
    // with; keep the two in step.
    return {m_recentFirst, m_remember, m_forget, m_starred, m_hideArchived, m_hideForks};
}

void GeneralSettings::changed()
{
    // Reads all the boxes whichever one was toggled, so the signal carries a complete set.
    m_preferences.recentFirst = m_recentFirst->isChecked();
    m_preferences.rememberRecent = m_remember->isChecked();
    m_preferences.includeStarred = m_starred->isChecked();
    m_preferences.hideArchived = m_hideArchived->isChecked();
    m_preferences.hideForks = m_hideForks->isChecked();
    updateEnabled();
    Q_EMIT preferencesChanged(m_preferences);
}

// A disabled box keeps its tick: with remembering turned off, recentFirst is still reported as
// ticked and comes back unchanged when remembering is turned on again.
void GeneralSettings::updateEnabled()
{
    // Nothing is remembered to put first while remembering is off.
    m_recentFirst->setEnabled(m_preferences.rememberRecent);
    // Depends on stored items alone, so they can still be forgotten while remembering is off.
    m_forget->setEnabled(m_hasRecent);
}

} // namespace velkarin
