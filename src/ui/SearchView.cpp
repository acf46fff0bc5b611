/*
 * Builds the search panel's widgets once and keeps them in step with SearchVM, which holds the
 * query, results, selection, notes and actions. Typed text goes to the view model, and its change
 * signals come back to slots that refresh the rows, footer and size. Key presses meant for the
 * field are caught by eventFilter and sent through handleKey, or handleActionKey while actions are
 * open, so neither list needs the focus. A successful copy goes through copied(), which shows a
 * message and lets a timer close the panel. A change to the middle part or the notes must end in
 * setFixedSize(sizeHint()), because the panel's size is fixed by hand.
 */
#include "ui/SearchView.h"

#include "core/Plural.h"
#include "ui/ResultListModel.h"
#include "ui/RowDelegate.h"
#include "ui/SearchVM.h"
#include "ui/Theme.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velkarin {

namespace {

// Overlay scroll bars: they appear while scrolling and take no width, so the
// rows (and their wrapping) do not depend on whether the list overflows.
class OverlayScrollBarStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A note with a link: Tab onto it selects the link at once, so Return opens it
// (a plain label wants a second Tab to reach its link).
class LinkNoteLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // The base handler runs first, then the link is selected on top of it. Focus gained by
        // other means, such as a click, selects no link.
        QLabel::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            QLabel::focusNextPrevChild(event->reason() == Qt::TabFocusReason);
    }
};

// Plain text is set explicitly because QLabel by default guesses the format, and a title that
// looks like markup would then be rendered as such.
QLabel *makeLabel(const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Changes one role on a copy of the widget's palette and sets the copy back. Roles not set this
// way still follow the parent's palette.
void setRole(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The action list's rows, drawn as the results' are: inset, rounded, in the
// accent colour when highlighted, and following the palette both ways.
class ActionRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows have one size whatever their label, so neither argument is read.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {Theme::panelWidth, 36};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Two pixels come off the top and bottom, so a 36-pixel row gets a 32-pixel highlight and
        // neighbouring highlights would stand 4 pixels apart.
        const QRectF row = QRectF(option.rect).adjusted(RowDelegate::sideInset, 2, -RowDelegate::sideInset, -2);
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(row, RowDelegate::highlightRadius, RowDelegate::highlightRadius);
            painter->fillPath(path, Theme::accent(option.palette));
        }
        painter->setPen(selected ? QColor(Qt::white) : Theme::primary(option.palette));
        painter->setFont(Theme::bodyFont());
        // The label starts 14 pixels inside the highlight's edge, selected or not, so text does
        // not shift when the highlight moves.
        painter->drawText(row.adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

} // namespace

// The last query and selection start from the view model's current values, so a first notification
// that repeats them neither re-ranks nor scrolls. The widgets must be built before
// connectViewModel and the update calls, since those slots and sizeHint use the field, lists,
// labels and footer without null checks.
SearchView::SearchView(SearchVM *vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_lastQuery(vm->query())
    , m_lastSelected(vm->selected())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_copiedShown.setObjectName(QStringLiteral("copiedShown"));
    m_copiedShown.setSingleShot(true);
    m_copiedShown.setInterval(copiedMessageTime);
    // The normal key hint is put back before closing, so the next visit does not open on the old
    // message. onClose is optional, hence the test.
    connect(&m_copiedShown, &QTimer::timeout, this, [this] {
        m_hint->setText(keyHint());
        if (m_vm->onClose)
            m_vm->onClose();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildField());
    // This pixel is counted as the "+ 1" in sizeHint and filled just under the field in
    // paintEvent; the three must change together.
    column->addSpacing(1); // the divider, painted by paintEvent
    // The result list, the action list and the empty state share the middle of the column;
    // updateMiddle shows one of them at a time.
    column->addWidget(buildList());
    column->addWidget(buildActionList());
    column->addWidget(buildEmptyState());
    column->addWidget(buildFooter());
    connectViewModel();

    updateNotes();
    updateColours();
    onResultsChanged();
}

QLineEdit *SearchView::buildField()
{
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFrame(false);
    m_field->setFont(Theme::fieldFont());
    m_field->setPlaceholderText(tr("Jump to a repo or org…"));
    // QLineEdit adds 2 px left/right and 1 px top/bottom of its own.
    m_field->setTextMargins(16, 15, 16, 15);
    m_field->setText(m_vm->query());
    // The filter is what lets handleKey act on arrows, Tab and Escape while the field keeps the
    // focus.
    m_field->installEventFilter(this);
    // Connected after the initial setText, so the starting query is not sent back to the view
    // model. The comparison breaks the loop in which setQuery leads to onQueryChanged, then
    // setText, then textChanged again.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_vm->query())
            m_vm->setQuery(text);
    });
    // Fires only while the action list is closed: when it is open, handleActionKey takes Return
    // and Enter before the field sees them.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_vm->openSelected(); });
    return m_field;
}

QListView *SearchView::buildList()
{
    m_model = new ResultListModel(this);
    m_delegate = new RowDelegate(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("resultList"));
    // setStyle does not take ownership, so the style is parented to the list and is destroyed with
    // it.
    auto *scrollStyle = new OverlayScrollBarStyle();
    scrollStyle->setParent(m_list);
    // The scroll area asks its own style whether bars overlay; each bar draws
    // with its own style, and styles do not propagate to existing children.
    m_list->setStyle(scrollStyle);
    m_list->verticalScrollBar()->setStyle(scrollStyle);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFixedHeight(Theme::listHeight);
    m_list->setFocusPolicy(Qt::NoFocus); // typing stays in the field when a row is clicked
    // The highlight does not come from Qt's selection: it is the row passed to
    // m_model->setSelected, which follows the view model.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    // The view must not scroll by itself; onSelectedChanged decides when the highlighted row is
    // brought to the centre.
    m_list->setAutoScroll(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The row is selected first because openSelected takes no row and acts on the current
    // selection.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        m_vm->setSelected(index.row());
        m_vm->openSelected();
    });
    return m_list;
}

QListWidget *SearchView::buildActionList()
{
    m_actionList = new QListWidget(this);
    m_actionList->setObjectName(QStringLiteral("actionList"));
    m_actionList->setFrameShape(QFrame::NoFrame);
    m_actionList->setFixedHeight(Theme::listHeight);
    m_actionList->setFocusPolicy(Qt::NoFocus); // the keys stay with the field, which hands them here
    m_actionList->setFont(Theme::bodyFont());
    m_actionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_actionList->viewport()->setAutoFillBackground(false);
    // The view does not own its delegate, so the list is made its parent.
    m_actionList->setItemDelegate(new ActionRowDelegate(m_actionList));
    setRole(m_actionList, QPalette::Base, Qt::transparent);
    m_actionList->hide();
    // moveAction takes a step, not a row: clicking row 3 while row 1 is highlighted gives 3 - 1 =
    // +2. The step must come before runAction, which runs the highlighted action.
    connect(m_actionList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_vm->moveAction(m_actionList->row(item) - m_vm->actionSelected());
        copied(m_vm->runAction());
    });
    return m_actionList;
}

// Runs when the action list opens, closes or moves its highlight, and brings the rows, key hint,
// footer caption and middle part into line with the view model.
void SearchView::onActionsChanged()
{
    const bool open = m_vm->actionsOpen();
    if (open) {
        // Moving the highlight leaves the number of actions unchanged, so the rows are kept.
        // Closing clears them, so opening on another item starts from zero rows and fills the list
        // again.
        if (m_actionList->count() != m_vm->actions().size()) {
            m_actionList->clear();
            for (const SearchVM::ItemAction &action : m_vm->actions())
                m_actionList->addItem(action.label);
        }
        m_actionList->setCurrentRow(int(m_vm->actionSelected()));
    } else {
        m_actionList->clear();
    }
    m_hint->setText(open ? tr("↑↓ move · return run · esc back") : keyHint());
    // Whose actions they are, where the count stands otherwise.
    const qint64 selected = m_vm->selected();
    // The selection can lie outside the results, for instance below zero, so it is checked before
    // at().
    if (open && selected >= 0 && selected < m_vm->results().size()) {
        const Item &item = m_vm->results().at(selected);
        // A repo is shown with its subtitle in front: subtitle "octo" and title "tool" give
        // "octo/tool". Other kinds show the title alone.
        m_count->setText(item.kind() == Kind::Repo ? item.subtitle() + u'/' + item.title() : item.title());
    } else {
        m_count->setText(resultCount());
    }
    updateMiddle();
}

// The equal stretches above and below keep the message centred, also when the hint is hidden. The
// message text is left to updateMiddle, as it depends on the token.
QWidget *SearchView::buildEmptyState()
{
    m_emptyState = new QWidget(this);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    m_emptyState->setFixedHeight(Theme::emptyStateHeight);
    auto *emptyColumn = new QVBoxLayout(m_emptyState);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(6);
    m_emptyMessage = makeLabel(Theme::bodyFont(), m_emptyState);
    m_emptyMessage->setObjectName(QStringLiteral("emptyMessage"));
    m_emptyHint = makeLabel(Theme::captionFont(), m_emptyState);
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setText(tr("Menu-bar icon → Set GitHub token…"));
    emptyColumn->addStretch();
    emptyColumn->addWidget(m_emptyMessage, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    return m_emptyState;
}

// Notes stack above a row that has the count on the left and the key hint on the right. The notes
// box starts empty and is filled by updateNotes.
QWidget *SearchView::buildFooter()
{
    m_footer = new QWidget(this);
    auto *footerColumn = new QVBoxLayout(m_footer);
    footerColumn->setContentsMargins(16, 8, 16, 8);
    footerColumn->setSpacing(6);
    m_notesBox = new QWidget(m_footer);
    m_notesBox->setObjectName(QStringLiteral("notes"));
    auto *notesColumn = new QVBoxLayout(m_notesBox);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->setSpacing(4);
    footerColumn->addWidget(m_notesBox);
    auto *footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(0, 0, 0, 0);
    m_count = makeLabel(Theme::captionFont(), m_footer);
    m_count->setObjectName(QStringLiteral("countLabel"));
    m_hint = makeLabel(Theme::captionFont(), m_footer);
    m_hint->setObjectName(QStringLiteral("hintLabel"));
    m_hint->setText(keyHint());
    footerRow->addWidget(m_count);
    footerRow->addStretch();
    footerRow->addWidget(m_hint);
    footerColumn->addLayout(footerRow);
    return m_footer;
}

void SearchView::connectViewModel()
{
    connect(m_vm, &SearchVM::queryChanged, this, &SearchView::onQueryChanged);
    connect(m_vm, &SearchVM::resultsChanged, this, &SearchView::onResultsChanged);
    connect(m_vm, &SearchVM::selectedChanged, this, &SearchView::onSelectedChanged);
    connect(m_vm, &SearchVM::hasTokenChanged, this, &SearchView::updateMiddle);
    connect(m_vm, &SearchVM::notesChanged, this, &SearchView::updateNotes);
    connect(m_vm, &SearchVM::actionsChanged, this, &SearchView::onActionsChanged);
    // Lets the view model ask for the focus again on later visits; showEvent takes it only the
    // first time.
    connect(m_vm, &SearchVM::focusTickChanged, this, [this] { m_field->setFocus(Qt::OtherFocusReason); });
}

SearchView::~SearchView() = default;

// Adds up the column by hand: a 50-pixel field, the divider, a 400-pixel middle and a 30-pixel
// footer would give 50 + 1 + 400 + 30 = 481. The action list needs no case of its own, because it
// has the result list's height and shows only when there are results.
QSize SearchView::sizeHint() const
{
    const int middle = m_vm->results().isEmpty() ? Theme::emptyStateHeight : Theme::listHeight;
    // Wrapped notes make the footer's height depend on the width.
    const int footer = m_footer->hasHeightForWidth() ? m_footer->heightForWidth(Theme::panelWidth)
                                                     : m_footer->sizeHint().height();
    return {Theme::panelWidth, m_field->sizeHint().height() + 1 + middle + footer};
}

void SearchView::setContextMenu(QMenu *menu)
{
    m_contextMenu = menu;
}

void SearchView::onQueryChanged()
{
    const QString &query = m_vm->query();
    // Setting the text moves the caret to the end, so it is skipped when the field already holds
    // the query; otherwise typing in the middle of a word would throw the caret.
    if (m_field->text() != query)
        m_field->setText(query);
    // The model notifies on every assignment; only a real change re-ranks.
    if (query == m_lastQuery)
        return;
    // Recorded before refilter, so a repeated notification with the same query during that call
    // returns early.
    m_lastQuery = query;
    m_vm->refilter();
}

void SearchView::onResultsChanged()
{
    m_model->setAccountLabels(m_vm->rowLabels());
    m_model->setResults(m_vm->results(), m_vm->recentCount());
    // Set after the results, since the selection is an index into them.
    m_model->setSelected(m_vm->selected());
    m_count->setText(resultCount());
    updateMiddle();
}

void SearchView::onSelectedChanged()
{
    const qint64 selected = m_vm->selected();
    m_model->setSelected(selected);
    const bool changed = selected != m_lastSelected;
    m_lastSelected = selected;
    // Scrolling needs a real change of row, so a repeated notification does not pull back a list
    // the user has scrolled. isVisibleTo asks whether the list would show inside this view, so it
    // also holds while the panel itself is hidden. A negative or too large row is skipped.
    if (changed && m_list->isVisibleTo(this) && selected >= 0 && selected < m_model->rowCount())
        m_list->scrollTo(m_model->index(int(selected)), QAbstractItemView::PositionAtCenter);
}

// An empty result wins over open actions: no results shows the empty state, results with actions
// open show the action list, and results alone show the result list. The size is set last because
// the list and the empty state have their own heights.
void SearchView::updateMiddle()
{
    const bool empty = m_vm->results().isEmpty();
    const bool actions = m_vm->actionsOpen();
    m_emptyMessage->setText(m_vm->hasToken() ? tr("No matches") : tr("No GitHub token yet"));
    m_emptyHint->setVisible(!m_vm->hasToken());
    m_list->setVisible(!empty && !actions);
    m_actionList->setVisible(!empty && actions);
    m_emptyState->setVisible(empty);
    setFixedSize(sizeHint());
}

void SearchView::updateNotes()
{
    // The labels are deleted at once rather than later, which also takes them out of the layout
    // before new ones are added.
    qDeleteAll(m_notesBox->findChildren<QLabel *>(Qt::FindDirectChildrenOnly));
    for (const PanelNote &note : m_vm->notes()) {
        // A note counts as linked with a URL, or with an action other than OpenLink even when it
        // has no URL.
        const bool linked = !note.link.isEmpty() || note.action != PanelNote::Action::OpenLink;
        QLabel *label = linked ? new LinkNoteLabel(m_notesBox) : new QLabel(m_notesBox);
        label->setFont(Theme::captionFont());
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("note"));
        label->setWordWrap(true);
        if (!linked) {
            label->setText(note.text);
        } else {
            // The text may hold the server's words (organisation logins): escaped, never markup.
            label->setTextFormat(Qt::RichText);
            // Without a URL, "#" gives the anchor a target so that it can still be activated. The
            // target itself is not used on activation: runNote gets the whole note.
            const QString href = note.link.isEmpty() ? QStringLiteral("#") : note.link.toString(QUrl::FullyEncoded);
            // Both values go into one arg call, so a sequence such as "%2F" in the encoded URL is
            // not taken for the %2 placeholder. The note's text is joined on outside arg for the
            // same reason.
            label->setText(note.text.toHtmlEscaped() + QStringLiteral(" <a href=\"%1\">%2</a>")
                                                            .arg(href.toHtmlEscaped(),
                                                                 // Kept on one line when the note wraps.
                                                                 note.linkText.toHtmlEscaped().replace(
                                                                     u' ', QChar::Nbsp)));
            // Tab from the field reaches the link; Return opens it.
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            // Must follow setTextInteractionFlags, which sets a focus policy of its own for
            // keyboard links. With Tab focus only, clicking a note leaves the focus in the field.
            label->setFocusPolicy(Qt::TabFocus);
            // The note is captured by value because the label outlives this loop.
            connect(label, &QLabel::linkActivated, this, [this, note] { m_vm->runNote(note); });
        }
        setRole(label, QPalette::WindowText, Theme::secondary(palette()));
        m_notesBox->layout()->addWidget(label);
    }
    m_notesBox->setVisible(!m_vm->notes().isEmpty());
    // Drops the footer's cached measurements, so that sizeHint on the next line counts the new
    // notes.
    m_footer->layout()->invalidate();
    setFixedSize(sizeHint());
}

// Derives the children's colours from this widget's palette, at construction and on each palette
// change. Notes are recreated by updateNotes, which sets the same secondary colour, so the two
// places must agree.
void SearchView::updateColours()
{
    const QPalette &own = palette();
    QPalette field = m_field->palette();
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, Theme::primary(own));
    field.setColor(QPalette::PlaceholderText, Theme::tertiary(own));
    m_field->setPalette(field);
    setRole(m_list, QPalette::Base, Qt::transparent);
    setRole(m_emptyMessage, QPalette::WindowText, Theme::secondary(own));
    setRole(m_emptyHint, QPalette::WindowText, Theme::tertiary(own));
    setRole(m_count, QPalette::WindowText, Theme::secondary(own));
    setRole(m_hint, QPalette::WindowText, Theme::secondary(own));
    for (QLabel *note : m_notesBox->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        setRole(note, QPalette::WindowText, Theme::secondary(own));
    // The background, dividers and outline are worked out from the palette in paintEvent, so they
    // need a repaint.
    update();
}

QString SearchView::resultCount() const
{
    // QT_TRANSLATE_NOOP only marks the two forms for extraction; counted receives the untranslated
    // literals with their context and the number.
    return counted("SearchView", QT_TRANSLATE_NOOP("SearchView", "%n result"),
                   QT_TRANSLATE_NOOP("SearchView", "%n results"), m_vm->results().size());
}

QString SearchView::keyHint()
{
    return tr("↑↓ move · return open · tab actions · ctrl+c copy · esc close");
}

void SearchView::copied(const QString &what)
{
    if (what.isEmpty())
        return; // nothing was copied: an opened page closes the panel itself
    // Said in the footer for a moment, then the panel goes as after an open.
    m_hint->setText(what);
    // Starting a running timer restarts it, so a second copy after 400 ms stays for its own full
    // 600 ms.
    m_copiedShown.start();
}

// Returns true on every path, so no key press reaches the field while actions are open, not even
// one that does nothing here.
bool SearchView::handleActionKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        m_vm->moveAction(+1);
        return true;
    case Qt::Key_Up:
        m_vm->moveAction(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        copied(m_vm->runAction());
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Backtab:
        m_vm->closeActions();
        return true;
    default:
        break;
    }
    // Shift+Tab may arrive as Key_Tab with Shift instead of Key_Backtab. Plain Tab falls through
    // and is swallowed, as its text is not a letter or number.
    if (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier)) {
        m_vm->closeActions();
        return true;
    }
    // The first letter of an action jumps to it; nothing reaches the field meanwhile.
    const QString text = event->text();
    // Keys without text, such as a lone modifier, fail the size test, and Ctrl combinations are
    // left out of the typed prefix.
    if (text.size() == 1 && text.at(0).isLetterOrNumber() && !(event->modifiers() & Qt::ControlModifier)) {
        // Letters typed within a second of each other spell one prefix.
        if (!m_sinceTyped.isValid() || m_sinceTyped.elapsed() > 1000)
            m_typedPrefix.clear();
        m_typedPrefix += text;
        // Restarted on each letter, so the limit is the gap between letters: "c" and then "l"
        // after 300 ms look for "cl", but after 1500 ms for "l" alone.
        m_sinceTyped.start();
        m_vm->jumpToAction(m_typedPrefix);
    }
    return true;
}

// True means the key is used up; false lets the field, or the base class when called from
// keyPressEvent, handle it. Return is not taken here and so reaches the field, whose returnPressed
// opens the selection.
bool SearchView::handleKey(QKeyEvent *event)
{
    if (m_vm->actionsOpen())
        return handleActionKey(event);
    // Tab, or → at the end of the field, opens the highlighted item's actions.
    if ((event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier)
        || (event->key() == Qt::Key_Right && event->modifiers() == Qt::NoModifier
            && m_field->cursorPosition() == m_field->text().size() && !m_field->hasSelectedText())) {
        // Without actions, Tab goes on to a note's link as before, and → moves the caret.
        return m_vm->openActions();
    }
    // The keypad flag is dropped, since it says where the key sits and not what was held with it.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_C && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
        const bool clone = modifiers & Qt::ShiftModifier;
        // With text selected in the field, Ctrl+C copies that text, as a field should.
        if (!clone && m_field->hasSelectedText())
            return false;
        // Shift chooses the clone command, even with text selected in the field. If copySelected
        // returns false, no message appears and the panel stays open, but the key is still used
        // up.
        if (clone ? m_vm->copySelected(SearchVM::Copy::CloneHttps) : m_vm->copySelected(SearchVM::Copy::Url))
            copied(clone ? tr("Copied the clone command") : tr("Copied the URL"));
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Down:
        m_vm->move(+1);
        return true;
    case Qt::Key_Up:
        m_vm->move(-1);
        return true;
    case Qt::Key_Escape:
        if (m_vm->onClose)
            m_vm->onClose();
        return true;
    default:
        return false;
    }
}

bool SearchView::eventFilter(QObject *watched, QEvent *event)
{
    // Taken before the field sees them (auto-repeat included), so the caret
    // and the text never move on these keys.
    if (watched == m_field && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

// Serves key presses that reach the panel without passing the field's filter, such as those a
// focused note does not use.
void SearchView::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void SearchView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, Theme::cornerRadius, Theme::cornerRadius);
    p.fillPath(shape, Theme::panelBackground(palette()));

    // Clipping to the rounded shape keeps the divider lines from showing outside the corners.
    p.setClipPath(shape);
    const QColor line = Theme::separator(palette());
    // QRect's bottom() is the last row inside the field, so one more is the spare pixel left in
    // the column.
    p.fillRect(QRectF(0, m_field->geometry().bottom() + 1, width(), 1), line);
    // This line lies on the footer's own first row, within its 8-pixel top margin, so the column
    // reserves no space for it.
    p.fillRect(QRectF(0, m_footer->geometry().top(), width(), 1), line);
    p.setClipping(false);

    // The outline's 1-pixel stroke sits half a pixel inside so it is not cut off.
    QPen pen(Theme::outline(palette()), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The radius shrinks by the same half pixel as the rectangle, which keeps the outline's
    // corners parallel to the filled shape.
    p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), Theme::cornerRadius - 0.5,
                      Theme::cornerRadius - 0.5);
}

void SearchView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // is not a new visit, so a pending close is left running.
    if (!event->spontaneous() && m_copiedShown.isActive()) {
        m_copiedShown.stop();
        m_hint->setText(keyHint());
    }
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

void SearchView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateColours();
}

// A row that has actions gets its own menu and returns before contextMenuRequested is emitted. A
// click elsewhere, on a hidden list's area or on a row without actions goes on to the general
// menu. The global position is mapped to the viewport because indexAt expects viewport
// coordinates.
void SearchView::contextMenuEvent(QContextMenuEvent *event)
{
    // On a row: that item's actions, as Tab lists them.
    const QModelIndex row = m_list->isVisible()
        ? m_list->indexAt(m_list->viewport()->mapFromGlobal(event->globalPos()))
        : QModelIndex();
    if (row.isValid()) {
        const QList<SearchVM::ItemAction> actions = m_vm->actionsFor(row.row());
        if (!actions.isEmpty()) {
            // Selected only once the row is known to have actions, so the highlight shows whose
            // menu is open and a row without actions leaves the selection alone.
            m_vm->setSelected(row.row());
            auto *menu = new QMenu(this);
            // A new menu is made for each click, so it deletes itself on closing instead of piling
            // up under this view.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (const SearchVM::ItemAction &action : actions) {
                // popup returns at once, before a choice is made, so each handler keeps its own
                // copy of the action.
                connect(menu->addAction(action.label), &QAction::triggered, this, [this, action] {
                    copied(m_vm->run(action));
                });
            }
            connect(menu, &QMenu::aboutToHide, this, &SearchView::popupClosed);
            menu->popup(event->globalPos());
            event->accept();
            return;
        }
    }
    Q_EMIT contextMenuRequested(event->globalPos());
    // The QPointer is null if no menu was set or if its owner has deleted it; the signal has been
    // emitted in either case.
    if (m_contextMenu)
        m_contextMenu->popup(event->globalPos());
    event->accept();
}

} // namespace velkarin
