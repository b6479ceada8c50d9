// Undo and Redo of card changes: a history of steps recorded from the card table's own events
// (every post, every deletion), each able to put its cards back as they were before or after.
//
// A step is one command or one posted edit: New, Rename, Delete, an edit of a card's texts, or a
// whole import (a group). The history lives in memory only; it starts empty and is bounded.
#pragma once

#include "commands/history_text.h"
#include "commands/search_panel.h"
#include "store/memtable.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessary::commands {

// A card as a step keeps it: what the user sees of it and the number the file stores.
struct CardSnapshot
{
    std::int32_t id = 0;
    std::string name;
    HistoryText address;  // the table's text, CR LF line breaks
    HistoryText notes;
    double created = 0;  // days since 30 December 1899

    bool operator==(const CardSnapshot &) const = default;
};

// One card's part of a step. No `before`: the step made the card; no `after`: it removed it.
struct CardChange
{
    std::optional<CardSnapshot> before;
    std::optional<CardSnapshot> after;
    // Where the card stood in the table's order when it was last removed, so that it comes back
    // there; -1 puts it at the end.
    int rowPosition = -1;
};

enum class StepKind { New, Rename, Edit, Delete, Import };

struct CardStep
{
    StepKind kind = StepKind::Edit;
    QString label;  // "Delete 'Smith'": what the Undo and Redo hints name
    std::vector<CardChange> changes;
    std::size_t bytes = 0;  // the memory the step holds, roughly
};

// What the history needs from the window.
struct CardHistoryHost
{
    store::TqelMemTable &table;
    TSearchPanel &search;
    // Shows the duplicate-name message (an information box).
    std::function<void(const QString &text)> refuse;
    // After every undo and redo: the window's commands and its unsaved-changes mark.
    std::function<void()> UpdateCommandStates;
    std::function<void()> DataChanged;
    // The steps, or the edit in progress, changed: the Undo and Redo controls need a look.
    std::function<void()> Changed;
};

class TCardHistory
{
public:
    // The bound: the newest steps are kept up to this count and this much text; the newest step
    // is always kept, however large.
    static constexpr std::size_t kMaxSteps = 100;
    static constexpr std::size_t kMaxBytes = std::size_t{32} << 20;

    // Starts recording the table's changes (it takes the table's BeforeEdit, BeforeInsert,
    // BeforePost, AfterPost, AfterCancel, BeforeDelete and AfterDelete events, calling on to
    // handlers already set). The table must outlive the history.
    explicit TCardHistory(CardHistoryHost host);
    ~TCardHistory();
    TCardHistory(const TCardHistory &) = delete;
    TCardHistory &operator=(const TCardHistory &) = delete;

    // True when Undo has something to take back: a step, or an edit in progress.
    bool CanUndo() const;

    // True when Redo has a step to do again and no edit is in progress (posting one would end
    // the redo list).
    bool CanRedo() const { return !m_redo.empty() && !m_pending; }

    // The hints of the two buttons: "Undo Delete 'Smith'", or "Undo" when there is nothing.
    QString UndoHint() const;
    QString RedoHint() const;

    // Ends an edit in progress (posting it, so it becomes a step), then puts the cards of the
    // newest step back as they were before it and moves the step to the redo list. A name that
    // another card now has is refused with the duplicate-name message, and the step stays.
    // The card the step touched becomes current; the search is cleared if it would hide it.
    void Undo();
    // The same forward: the newest undone step is done again.
    void Redo();

    // Every card change between the two calls becomes one step (an import), each card's changes
    // composed into one: a card added and taken back within the group leaves nothing. An edit of
    // a card that was there before (an edit in progress posted on the way) stays a step of its
    // own. A group that changed nothing leaves no step. Nested calls count.
    void BeginGroup(StepKind kind, const QString &label);
    void EndGroup();

    // BeginGroup for as long as it lives.
    class Group
    {
    public:
        Group(TCardHistory &history, StepKind kind, const QString &label)
            : m_history(history)
        {
            m_history.BeginGroup(kind, label);
        }

        ~Group() { m_history.EndGroup(); }

        Group(const Group &) = delete;
        Group &operator=(const Group &) = delete;

    private:
        TCardHistory &m_history;
    };

    void Clear();

    std::size_t UndoCount() const { return m_undo.size(); }

    std::size_t RedoCount() const { return m_redo.size(); }

    std::size_t Bytes() const { return m_bytes; }

private:
    enum class Direction { Back, Forward };

    void onBeforeEdit();
    void onBeforeInsert();
    void onBeforePost();
    void onAfterPost();
    void onBeforeDelete();
    void onAfterDelete();
    void endPending();

    // The card in view. Its texts share what they have in common with `near` (an earlier
    // snapshot of the same card), so a small edit of a large note costs the edit.
    CardSnapshot currentCard(const CardSnapshot *near = nullptr) const;
    // The newest snapshot the history holds of the card in view, or nullptr.
    const CardSnapshot *latestOfCurrent() const;
    QString pendingLabel() const;
    void record(StepKind kind, CardChange change);
    void push(CardStep step);
    void trim();

    void apply(Direction direction);
    bool refusedName(const CardStep &step, Direction direction);
    void applyChange(CardChange &change, Direction direction);
    void removeCard(CardChange &change);
    void writeCard(const CardSnapshot &target, const CardSnapshot *now);
    void insertCard(const CardSnapshot &target, int rowPosition);
    void showCard(std::int32_t id);
    bool locate(std::int32_t id);

    CardHistoryHost m_host;
    std::deque<CardStep> m_undo;
    std::vector<CardStep> m_redo;
    std::size_t m_bytes = 0;  // of both lists

    // The edit or insert in progress, as the table reported it.
    bool m_pending = false;
    std::optional<CardSnapshot> m_pendingBefore;  // none for an insert
    std::optional<CardSnapshot> m_pendingAfter;   // taken just before the post stores it
    std::optional<CardChange> m_pendingDelete;

    int m_groupDepth = 0;
    CardStep m_group;
    std::unordered_map<std::int32_t, std::size_t> m_groupCards;  // card number -> its change
    bool m_applying = false;  // undo or redo at work: their own changes are not steps

    // The table's handlers that were set before ours.
    store::TDataSetNotifyEvent m_prevBeforeEdit, m_prevBeforeInsert, m_prevBeforePost,
        m_prevAfterPost, m_prevAfterCancel, m_prevBeforeDelete, m_prevAfterDelete;
};

}  // namespace tessary::commands
