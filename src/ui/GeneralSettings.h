#pragma once

#include "core/Preferences.h"

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace velkarin {

// The General settings, under the accounts in their window: what the panel
// and the launchers show. Each change is announced at once; the caller saves
// it and hands the settings back.
class GeneralSettings : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSettings(QWidget *parent = nullptr);

    // Shows `preferences` without announcing them.
    void setPreferences(const Preferences &preferences);
    const Preferences &preferences() const { return m_preferences; }
    // Whether anything is remembered to forget.
    void setHasRecent(bool hasRecent);

    // Its controls in the order Tab visits them.
    QList<QWidget *> tabOrder() const;

Q_SIGNALS:
    void preferencesChanged(const Preferences &preferences);
    void forgetRecentRequested();

private:
    void changed();
    void updateEnabled();

    Preferences m_preferences;
    bool m_hasRecent = false;
    QCheckBox *m_recentFirst = nullptr;
    QCheckBox *m_remember = nullptr;
    QPushButton *m_forget = nullptr;
    QCheckBox *m_starred = nullptr;
    QCheckBox *m_hideArchived = nullptr;
    QCheckBox *m_hideForks = nullptr;
};

} // namespace velkarin
