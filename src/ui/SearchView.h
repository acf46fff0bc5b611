#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QListWidget;
class QLineEdit;
class QListView;
class QMenu;

namespace velkarin {

class ResultListModel;
class RowDelegate;
class SearchVM;

// The content of the search panel: the field, the result list (or an empty
// state) and a footer. Paints its own translucent rounded background, so a
// frameless translucent window can host it as it is. Fixed width; the height
// follows the middle part (list or empty state).
class SearchView : public QWidget
{
    Q_OBJECT

public:
    // The view model is not owned and must outlive the view.
    explicit SearchView(SearchVM *vm, QWidget *parent = nullptr);
    ~SearchView() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Shown on right-click outside the field (the field keeps its edit menu).
    // Not owned. contextMenuRequested is emitted either way.
    void setContextMenu(QMenu *menu);

    QLineEdit *searchField() const { return m_field; }
    QListView *resultList() const { return m_list; }
    RowDelegate *rowDelegate() const { return m_delegate; }

Q_SIGNALS:
    void contextMenuRequested(const QPoint &globalPos);
    // A menu of ours (a row's actions) closed.
    void popupClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    // Keys while the action list is open: it takes them all.
    bool handleActionKey(QKeyEvent *event);
    QListWidget *buildActionList();
    void onActionsChanged();
    // The footer's key hint, and its count of results.
    static QString keyHint();
    QString resultCount() const;
    // Says `what` was copied in the footer, then closes the panel; nothing when `what` is empty.
    void copied(const QString &what);
    // How long "Copied …" stays before the panel hides.
    static constexpr int copiedMessageTime = 600;
    // The constructor's parts, in the order the column holds them.
    QLineEdit *buildField();
    QListView *buildList();
    QWidget *buildEmptyState();
    QWidget *buildFooter();
    void connectViewModel();

    void onQueryChanged();
    void onResultsChanged();
    void onSelectedChanged();
    void updateMiddle();
    void updateNotes();
    void updateColours();

    SearchVM *m_vm;
    QLineEdit *m_field;
    QListView *m_list;
    // The highlighted item's actions, in the list's place while open.
    QListWidget *m_actionList;
    // Letters typed in a row in the action list, and when the last came.
    QString m_typedPrefix;
    QElapsedTimer m_sinceTyped;
    ResultListModel *m_model;
    RowDelegate *m_delegate;
    QWidget *m_emptyState;
    QLabel *m_emptyMessage;
    QLabel *m_emptyHint;
    QWidget *m_footer;
    QWidget *m_notesBox;
    QLabel *m_count;
    QLabel *m_hint;
    QPointer<QMenu> m_contextMenu;
    // Last values the view acted on; the model notifies on every assignment.
    QString m_lastQuery;
    qint64 m_lastSelected;
    bool m_shownOnce = false;
    // Hides the panel once "Copied …" has been read; stopped when it shows
    // again meanwhile, which is a new visit the old copy must not end.
    QTimer m_copiedShown;
};

} // namespace velkarin
