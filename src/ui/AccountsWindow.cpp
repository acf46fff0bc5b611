/*
 * Shows the accounts as a list of two-line rows and turns what the user does with buttons and
 * shortcuts into signals; it changes no account itself. Rows come in whole through setRows(),
 * which copies them into item roles for the delegate to paint from and keeps m_rows in the same
 * order for the removal question. Replacing, moving and removing send the selected account's id,
 * and the list shows a change only once setRows() is called again. The buttons, the shortcuts and
 * setRows() all work from the list's current row.
 */
#include "ui/AccountsWindow.h"

#include "ui/DialogLook.h"
#include "ui/GeneralSettings.h"
#include "ui/Theme.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velkarin {

namespace {

// Item data that setRows() writes and that AccountRowDelegate and selectedId() read. A role added
// here shows nothing until setRows() fills it.
enum Role {
    IdRole = Qt::UserRole,
    HostRole,
    LoginRole,
    KindRole,
    ExpiryRole,
    StateRole,
    FailingRole,
    ExpiringSoonRole,
};

constexpr int padX = 10;
constexpr int padY = 7;
constexpr int lineGap = 2;
constexpr qreal selectionRadius = 6;

QFont bold(QFont font)
{
    font.setBold(true);
    return font;
}

// Two lines per account: where and who, then the token and how syncing went.
// A failure keeps its red also when selected, so the selection is a tint of
// the accent colour rather than the style's solid highlight.
class AccountRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Must add up to what paint() draws: padding, the bold line, the gap and the caption line.
    // With line heights of 18 and 14, say, that is 2 * 7 + 18 + 2 + 14 = 48. The account plays no
    // part in it, which is what lets the list use uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const int first = QFontMetrics(bold(Theme::bodyFont())).height();
        const int second = QFontMetrics(Theme::captionFont()).height();
        return {option.rect.width(), 2 * padY + first + lineGap + second};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view paints its rows with one painter, so fonts, pens and the render hint set here
        // must not reach the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette &palette = option.palette;
        // Pulled in a little on each side, so the rounded tint and its outline stay within the row
        // and do not touch the neighbours'.
        const QRectF cell = QRectF(option.rect).adjusted(2, 1, -2, -1);
        if (option.state & QStyle::State_Selected) {
            // Focus on the row or on its view counts. Without it the tint is half as strong and
            // has no outline, so the user sees whether the keys go to the list.
            const bool focused = option.state & QStyle::State_HasFocus
                                 || (option.widget && option.widget->hasFocus());
            QPainterPath path;
            path.addRoundedRect(cell, selectionRadius, selectionRadius);
            painter->fillPath(path, Theme::withOpacity(Theme::accent(palette), focused ? 0.24 : 0.12));
            if (focused) {
                painter->setPen(QPen(Theme::withOpacity(Theme::accent(palette), 0.7), 1));
                painter->drawPath(path);
            }
        }

        const QRect text = option.rect.adjusted(padX, padY, -padX, -padY);
        const QFont hostFont = bold(Theme::bodyFont());
        const QFontMetrics hostMetrics(hostFont);
        const QString host = index.data(HostRole).toString();
        const QString login = index.data(LoginRole).toString();

        // First line: the host, then the login (or that there is none yet).
        int x = text.left();
        const int firstBaseline = text.top() + hostMetrics.ascent();
        painter->setFont(hostFont);
        painter->setPen(Theme::primary(palette));
        // At most two thirds of the width go to the host, 280 of 420 pixels, so a long one still
        // leaves room for the login. Eliding in the middle keeps both ends of the name readable.
        const QString shownHost = hostMetrics.elidedText(host, Qt::ElideMiddle, text.width() * 2 / 3);
        painter->drawText(QPoint(x, firstBaseline), shownHost);
        x += hostMetrics.horizontalAdvance(shownHost) + hostMetrics.horizontalAdvance(QStringLiteral("  "));
        const QFont loginFont = Theme::bodyFont();
        const QFontMetrics loginMetrics(loginFont);
        painter->setFont(loginFont);
        painter->setPen(login.isEmpty() ? Theme::secondary(palette) : Theme::primary(palette));
        const QString who = login.isEmpty() ? AccountsWindow::tr("not signed in yet") : login;
        painter->drawText(QPoint(x, firstBaseline), loginMetrics.elidedText(who, Qt::ElideRight, text.right() - x));

        // Second line: kind · expiry · state, each part in its own colour.
        struct Part
        {
            QString text;
            bool alarming;
        };
        QList<Part> parts;
        // Each part is paired with the role that turns it red, or with -1 when it never does. The
        // int casts give all three pairs one type, which the braced list needs. Empty parts are
        // dropped here, so the loop below draws no separator for them.
        for (const auto &[role, alarmRole] : {std::pair{KindRole, -1}, std::pair{ExpiryRole, int(ExpiringSoonRole)},
                                              std::pair{StateRole, int(FailingRole)}}) {
            const QString part = index.data(role).toString();
            if (!part.isEmpty())
                parts.append({part, alarmRole >= 0 && index.data(alarmRole).toBool()});
        }
        const QFont captionFont = Theme::captionFont();
        const QFontMetrics captionMetrics(captionFont);
        painter->setFont(captionFont);
        // drawText() at a point takes the baseline, hence the ascent. The rest is the first line's
        // height and the gap, as counted in sizeHint(); change both together.
        const int secondBaseline = text.top() + hostMetrics.height() + lineGap + captionMetrics.ascent();
        const QString separator = QStringLiteral("  ·  ");
        x = text.left();
        // Parts are drawn from the left until the width is used up, so a narrow list loses the
        // state before the kind.
        for (qsizetype i = 0; i < parts.size() && x < text.right(); ++i) {
            if (i > 0) {
                painter->setPen(Theme::tertiary(palette));
                painter->drawText(QPoint(x, secondBaseline), separator);
                x += captionMetrics.horizontalAdvance(separator);
            }
            const QString shown = captionMetrics.elidedText(parts[i].text, Qt::ElideRight, text.right() - x);
            painter->setPen(parts[i].alarming ? Theme::negative(palette) : Theme::secondary(palette));
            painter->drawText(QPoint(x, secondBaseline), shown);
            x += captionMetrics.horizontalAdvance(shown);
        }
        painter->restore();
    }
};

// Says in the empty list what to do, as a native list's placeholder would.
class EmptyListHint final : public QObject
{
public:
    explicit EmptyListHint(QListWidget *list)
        : QObject(list)
        , m_list(list)
    {
        // A scroll area's paint events go to its viewport, so the filter watches that and not the
        // list itself.
        list->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_list->count() == 0) {
            QPainter painter(m_list->viewport());
            painter.setPen(Theme::secondary(m_list->palette()));
            painter.drawText(m_list->viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                             AccountsWindow::tr("No accounts yet. Add one to see its repositories."));
        }
        // The list still gets its paint event, and with no rows it has none to draw over the text.
        // The painter is gone by then, as its block has ended; a widget can have only one at a
        // time.
        return false;
    }

private:
    // Also the parent, which deletes this object.
    QListWidget *m_list;
};

// The delegate's second line as plain text for screen readers, in the same order and without the
// empty parts: a kind and a state with no expiry between them give "kind, state".
QString accessibleDetail(const AccountRow &row)
{
    QStringList parts;
    for (const QString &part : {row.kind, row.expiry, row.state}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Builds the window without accounts; setRows() brings them. Some steps depend on earlier ones:
// colourNote() needs m_note, the tab order needs m_general, and updateButtons() at the end needs
// the list and the four buttons it switches.
AccountsWindow::AccountsWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Velkarin Accounts"));
    setModal(false);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("accountList"));
    m_list->setAccessibleName(tr("Accounts"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new AccountRowDelegate(m_list));
    m_list->setMinimumSize(440, 220);
    // Not kept in a variable: the list owns it through the constructor.
    new EmptyListHint(m_list);
    // Connected before the buttons exist, which works because the list is still empty and its
    // current row stays -1 until setRows().
    connect(m_list, &QListWidget::currentRowChanged, this, &AccountsWindow::updateButtons);

    const auto button = [this](const QString &text, const char *name, const QString &accessible) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(accessible);
        // Push buttons in a QDialog are auto-default unless told otherwise, and then Return in the
        // list would press one of them.
        b->setAutoDefault(false);
        return b;
    };
    m_add = button(tr("&Add…"), "addAccount", tr("Add an account"));
    m_add->setToolTip(tr("Add an account (Insert)"));
    m_replace = button(tr("&Replace token…"), "replaceToken", tr("Replace the token of the selected account"));
    m_remove = button(tr("Re&move"), "removeAccount", tr("Remove the selected account"));
    m_remove->setToolTip(tr("Remove the selected account (Delete)"));
    m_up = button(tr("Move &up"), "moveUp", tr("Move the selected account up"));
    m_up->setToolTip(tr("Earlier accounts' repositories come first (Alt+Up)"));
    m_down = button(tr("Move &down"), "moveDown", tr("Move the selected account down"));
    m_down->setToolTip(tr("Earlier accounts' repositories come first (Alt+Down)"));
    connect(m_add, &QPushButton::clicked, this, &AccountsWindow::addRequested);
    // The id is read at the click, not when connecting, and with no row selected nothing is sent.
    connect(m_replace, &QPushButton::clicked, this, [this] {
        if (const QString id = selectedId(); !id.isEmpty())
            Q_EMIT replaceTokenRequested(id);
    });
    connect(m_remove, &QPushButton::clicked, this, &AccountsWindow::askToRemove);
    connect(m_up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { move(+1); });

    // Window-wide, so they work from any of the buttons as well as from the list.
    const auto shortcut = [this](const QKeySequence &keys, auto slot) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    // Shortcuts do not go through the buttons, so a disabled button does not stop them: move() and
    // askToRemove() check the row themselves.
    shortcut(QKeySequence(Qt::AltModifier | Qt::Key_Up), [this] { move(-1); });
    shortcut(QKeySequence(Qt::AltModifier | Qt::Key_Down), [this] { move(+1); });
    shortcut(QKeySequence(Qt::Key_Delete), [this] { askToRemove(); });
    shortcut(QKeySequence(Qt::Key_Insert), [this] { Q_EMIT addRequested(); });
    shortcut(QKeySequence(Qt::ControlModifier | Qt::Key_N), [this] { Q_EMIT addRequested(); });

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("environmentNote"));
    m_note->setWordWrap(true);
    m_note->setFont(Theme::captionFont());
    // Stays hidden, and takes no room in the layout, until setEnvironmentNote() gets a text.
    m_note->hide();
    colourNote();

    auto *box = new QDialogButtonBox(this);
    m_close = box->addButton(QDialogButtonBox::Close);
    m_close->setObjectName(QStringLiteral("closeAccounts"));
    m_close->setAutoDefault(false);
    // Close has the reject role, so the box reports it as rejected() and it ends the dialog just
    // as Escape does.
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *side = new QVBoxLayout;
    side->addWidget(m_add);
    side->addWidget(m_replace);
    side->addWidget(m_remove);
    side->addSpacing(12);
    side->addWidget(m_up);
    side->addWidget(m_down);
    side->addStretch(1);

    auto *body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addLayout(side);

    m_general = new GeneralSettings(this);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(m_note);
    layout->addSpacing(8);
    layout->addWidget(m_general);
    layout->addWidget(box);

    // Each call places one widget right after another, so the pairs must form an unbroken chain:
    // the list, the side buttons, the general settings in the order they give, then Close. If the
    // settings give none, Close follows m_down.
    setTabOrder(m_list, m_add);
    setTabOrder(m_add, m_replace);
    setTabOrder(m_replace, m_remove);
    setTabOrder(m_remove, m_up);
    setTabOrder(m_up, m_down);
    QWidget *previous = m_down;
    for (QWidget *next : m_general->tabOrder()) {
        setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(previous, m_close);
    DialogLook::apply(this);
    m_list->setFocus();
    updateButtons();
}

// Replaces all rows and keeps the selection by id, so an account that has moved is still selected
// at its new place.
void AccountsWindow::setRows(QList<AccountRow> rows)
{
    const QString keep = selectedId();
    // Read before clear() loses it: the place to fall back on when the selected account is gone.
    // If row 2 of three is removed, clamp(2, 0, 1) selects row 1; if row 0 is removed, row 0 stays
    // selected and is now the next account. With no selection before, -1 becomes row 0.
    const int oldRow = m_list->currentRow();
    m_rows = std::move(rows);

    // The current row changes while items go and come, and updateButtons() must not run on a
    // half-filled list. Only the list's own signals are blocked, not its model's, so the view
    // still follows. The blocker lasts to the end of the method, which is why updateButtons() is
    // called by hand there.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    int select = -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const AccountRow &row = m_rows[i];
        // Created with the list as its parent, the item is appended to it and owned by it, so its
        // row is i, the same as in m_rows. askToRemove() relies on that.
        auto *item = new QListWidgetItem(m_list);
        // Read out by screen readers; the delegate paints the same from the roles below.
        item->setText(row.login.isEmpty() ? tr("%1, not signed in yet").arg(row.host)
                                          : tr("%1, %2").arg(row.host, row.login));
        item->setData(Qt::AccessibleDescriptionRole, accessibleDetail(row));
        item->setData(IdRole, row.id);
        item->setData(HostRole, row.host);
        item->setData(LoginRole, row.login);
        item->setData(KindRole, row.kind);
        item->setData(ExpiryRole, row.expiry);
        item->setData(StateRole, row.state);
        item->setData(FailingRole, row.failing);
        item->setData(ExpiringSoonRole, row.expiringSoon);
        if (!keep.isEmpty() && row.id == keep)
            select = int(i);
    }
    // A removed account leaves the selection where it stood: on its neighbour.
    if (select < 0 && !m_rows.isEmpty())
        select = std::clamp(oldRow, 0, int(m_rows.size()) - 1);
    if (select >= 0)
        m_list->setCurrentRow(select);
    updateButtons();
}

void AccountsWindow::setEnvironmentNote(const QString &text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

// Brings the window to the front whether it is hidden, minimized or behind others. show() does not
// restore a minimized window, so that flag is cleared first; the others, such as maximized, are
// kept.
void AccountsWindow::present()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    m_list->setFocus();
}

void AccountsWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The note has a palette of its own, whose text colour does not follow a new theme by itself.
    // Setting it changes the label and not this window, so this does not call itself again.
    if (event->type() == QEvent::PaletteChange)
        colourNote();
}

// Starts from the window's palette each time, not from the note's last one, so repeated calls do
// not build on each other.
void AccountsWindow::colourNote()
{
    QPalette notePalette = palette();
    notePalette.setColor(QPalette::WindowText, Theme::secondary(palette()));
    m_note->setPalette(notePalette);
}

// Empty when no row is current, which callers take as nothing selected.
QString AccountsWindow::selectedId() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(IdRole).toString() : QString();
}

// Uses the same bounds as move(): the first row cannot go up, nor the last one down. With a single
// account both are off; with none the row is -1 and all four buttons are.
void AccountsWindow::updateButtons()
{
    const int row = m_list->currentRow();
    const bool any = row >= 0;
    m_replace->setEnabled(any);
    m_remove->setEnabled(any);
    m_up->setEnabled(any && row > 0);
    m_down->setEnabled(any && row < m_list->count() - 1);
}

// Only asks for the move: the rows stay as they are until setRows() brings the new order. A step
// off either end is dropped: in a list of three, +1 from row 2 would give 3, and -1 from row 0
// would give -1.
void AccountsWindow::move(int delta)
{
    const int row = m_list->currentRow();
    if (row < 0 || row + delta < 0 || row + delta >= m_list->count())
        return;
    Q_EMIT moveRequested(selectedId(), delta);
}

// Asks before anything is removed, and does not wait for the answer: open() returns at once and
// finished() brings the reply. While m_confirm is set no second question opens, however often
// Delete is pressed. The row is checked against m_rows because it is used as an index there.
void AccountsWindow::askToRemove()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_rows.size() || m_confirm)
        return;
    const AccountRow &account = m_rows[row];
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Velkarin"),
                                account.login.isEmpty() ? tr("Remove the account on %1?").arg(account.host)
                                                        : tr("Remove %1 on %2?").arg(account.login, account.host),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("confirmRemoval"));
    box->setInformativeText(tr("Its repositories leave the list and Velkarin forgets its token. "
                               "The token stays valid on GitHub until you delete it there."));
    QPushButton *remove = box->addButton(tr("Remove"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmRemove"));
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // A stray Return must not remove an account.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself once closed. That deletion is deferred to the event loop, so the
    // handler below can still ask it which button was clicked.
    box->setAttribute(Qt::WA_DeleteOnClose);
    DialogLook::apply(box);
    // The id is taken now: rows may change while the question is open.
    connect(box, &QMessageBox::finished, this, [this, box, remove, id = account.id] {
        // The Remove button is not a standard one, so it is recognised by its pointer. Cancel,
        // Escape and closing the box send nothing.
        if (box->clickedButton() == remove)
            Q_EMIT removeRequested(id);
    });
    m_confirm = box;
    box->open();
}

} // namespace velkarin
