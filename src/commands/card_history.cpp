/*
 * Keeps the undo and redo history of card changes by chaining handlers onto the card table's edit,
 * insert, post, cancel and delete events. BeforeEdit or BeforeInsert opens a pending change with a
 * before snapshot, BeforePost takes the after snapshot from the edit buffer and AfterPost records
 * the pair; BeforeDelete and AfterDelete do the same for deletions, keeping the row position. Each
 * recorded change becomes a step, or inside BeginGroup and EndGroup is composed with others on the
 * same card into one step. Undo and Redo replay a step's snapshots through the table with
 * m_applying set, so the hooks record nothing meanwhile, and move the step between the two stacks,
 * trimmed by count and bytes.
 */
#include "commands/card_history.h"

#include <algorithm>
#include <utility>

namespace tessary::commands {

namespace {

QString quoted(const std::string &name)
{
    return QStringLiteral("'%1'").arg(QString::fromUtf8(name));
}

QString labelFor(StepKind kind, const CardChange &change)
{
    // A deletion has no after snapshot and a new card no before, so the label uses whichever side
    // exists.
    const CardSnapshot &card = change.after ? *change.after : *change.before;
    switch (kind) {
        case StepKind::New:
            return QStringLiteral("New %1").arg(quoted(card.name));
        case StepKind::Delete:
            return QStringLiteral("Delete %1").arg(quoted(card.name));
        case StepKind::Rename:
            return QStringLiteral("Rename %1 to %2")
                .arg(quoted(change.before->name), quoted(change.after->name));
        case StepKind::Edit:
        case StepKind::Import:
            break;
    }
    // Only Edit and Import reach here; their changes carry both snapshots. Example: a change of
    // the notes alone gives "Edit Notes of 'Ann'", and a change of both texts gives "Edit 'Ann'".
    const bool address = change.before->address != change.after->address;
    const bool notes = change.before->notes != change.after->notes;
    if (address && !notes) {
        return QStringLiteral("Edit Mailing Address of %1").arg(quoted(card.name));
    }
    if (notes && !address) {
        return QStringLiteral("Edit Notes of %1").arg(quoted(card.name));
    }
    return QStringLiteral("Edit %1").arg(quoted(card.name));
}

std::size_t bytesOf(const std::optional<CardSnapshot> &card)
{
    // The texts' whole length, even where a snapshot shares most of it with another: the bound
    // stays a bound on text, as before snapshots shared anything.
    return card ? sizeof(CardSnapshot) + card->name.size() + card->address.size() +
                      card->notes.size()
                : 0;
}

std::size_t bytesOf(const CardStep &step)
{
    // The label counts two bytes per UTF-16 code unit of the QString.
    std::size_t bytes = sizeof(CardStep) + static_cast<std::size_t>(step.label.size()) * 2;
    for (const CardChange &change : step.changes) {
        bytes += sizeof(CardChange) + bytesOf(change.before) + bytesOf(change.after);
    }
    return bytes;
}

bool editing(const store::TqelMemTable &table)
{
    return table.State() == store::dsEdit || table.State() == store::dsInsert;
}

// Sets a handler on the table that runs the one already there first, then ours.
void chain(store::TDataSetNotifyEvent &slot,
           store::TDataSetNotifyEvent &previous,
           std::function<void()> ours)
{
    // The lambda refers to the member that holds the earlier handler, so it depends on this
    // object; the destructor puts the earlier handlers back into the table.
    previous = slot;
    slot = [&previous, ours = std::move(ours)](store::TDataSet &dataSet) {
        if (previous) {
            previous(dataSet);
        }
        ours();
    };
}

}  // namespace

TCardHistory::TCardHistory(CardHistoryHost host)
    : m_host(std::move(host))
{
    store::TqelMemTable &t = m_host.table;
    chain(t.BeforeEdit, m_prevBeforeEdit, [this] {
        onBeforeEdit();
    });
    chain(t.BeforeInsert, m_prevBeforeInsert, [this] {
        onBeforeInsert();
    });
    chain(t.BeforePost, m_prevBeforePost, [this] {
        onBeforePost();
    });
    chain(t.AfterPost, m_prevAfterPost, [this] {
        onAfterPost();
    });
    // A cancelled edit or insert is dropped without a step, but the host still hears of it.
    chain(t.AfterCancel, m_prevAfterCancel, [this] {
        endPending();
        if (m_host.Changed) {
            m_host.Changed();
        }
    });
    chain(t.BeforeDelete, m_prevBeforeDelete, [this] {
        onBeforeDelete();
    });
    chain(t.AfterDelete, m_prevAfterDelete, [this] {
        onAfterDelete();
    });
}

TCardHistory::~TCardHistory()
{
    store::TqelMemTable &t = m_host.table;
    t.BeforeEdit = std::move(m_prevBeforeEdit);
    t.BeforeInsert = std::move(m_prevBeforeInsert);
    t.BeforePost = std::move(m_prevBeforePost);
    t.AfterPost = std::move(m_prevAfterPost);
    t.AfterCancel = std::move(m_prevAfterCancel);
    t.BeforeDelete = std::move(m_prevBeforeDelete);
    t.AfterDelete = std::move(m_prevAfterDelete);
}

// ---- Recording --------------------------------------------------------------------------------

CardSnapshot TCardHistory::currentCard(const CardSnapshot *near) const
{
    const store::TqelMemTable &t = m_host.table;
    CardSnapshot card;
    card.id = t.FieldByName("ID").AsInteger();
    card.name = t.FieldByName("NAME").AsString();
    // An earlier snapshot of a different card is not used; only one of the same card is passed on
    // to HistoryText::Near.
    if (near && near->id != card.id) {
        near = nullptr;
    }
    const HistoryText none;
    card.address =
        HistoryText::Near(near ? near->address : none, t.FieldByName("MAILING_ADDRESS").TextView());
    card.notes = HistoryText::Near(near ? near->notes : none, t.FieldByName("TEXT").TextView());
    card.created = t.FieldByName("DATE_CREATED").AsDateTime();
    return card;
}

const CardSnapshot *TCardHistory::latestOfCurrent() const
{
    if (m_pendingBefore) {
        return &*m_pendingBefore;
    }
    if (m_undo.empty()) {
        return nullptr;
    }
    // The first change in the newest step that leaves a card behind; a deletion-only step gives
    // nothing.
    for (const CardChange &change : m_undo.back().changes) {
        if (change.after) {
            return &*change.after;  // currentCard drops it unless it is this card's
        }
    }
    return nullptr;
}

void TCardHistory::onBeforeEdit()
{
    if (m_applying) {
        return;
    }
    m_pending = true;
    m_pendingBefore = currentCard(latestOfCurrent());
    m_pendingAfter.reset();
    // Inside a group, the host is told once, at EndGroup.
    if (m_host.Changed && m_groupDepth == 0) {
        m_host.Changed();
    }
}

void TCardHistory::onBeforeInsert()
{
    if (m_applying) {
        return;
    }
    m_pending = true;
    // No before snapshot marks the pending change as a new card when it is posted.
    m_pendingBefore.reset();
    m_pendingAfter.reset();
}

void TCardHistory::onBeforePost()
{
    if (!m_applying && m_pending) {
        // The edit buffer, with every view's input in it.
        m_pendingAfter = currentCard(latestOfCurrent());
    }
}

void TCardHistory::onAfterPost()
{
    if (m_applying || !m_pending || !m_pendingAfter) {
        return;
    }
    // Moved, not copied: a card's notes may be tens of megabytes.
    CardChange change{std::move(m_pendingBefore), std::move(m_pendingAfter), -1};
    endPending();
    // An edit posted without any change is recorded as no step at all, though the host is still
    // told.
    if (!change.before) {
        record(StepKind::New, std::move(change));
    } else if (!(*change.before == *change.after)) {
        const bool renamed = change.before->name != change.after->name;
        record(renamed ? StepKind::Rename : StepKind::Edit, std::move(change));
    }
    if (m_host.Changed && m_groupDepth == 0) {
        m_host.Changed();
    }
}

void TCardHistory::onBeforeDelete()
{
    // Reset on every deletion, even while applying, so onAfterDelete records nothing left over
    // from an earlier one.
    m_pendingDelete.reset();
    if (m_applying) {
        return;
    }
    CardSnapshot card = currentCard(latestOfCurrent());
    // A change not yet posted (a rename) goes with the card: it becomes a step of its own first,
    // so that undoing the deletion and then the change walks back through both.
    if (m_host.table.State() == store::dsEdit && m_pending && m_pendingBefore &&
        !(*m_pendingBefore == card)) {
        const bool renamed = m_pendingBefore->name != card.name;
        record(renamed ? StepKind::Rename : StepKind::Edit, CardChange{m_pendingBefore, card, -1});
        m_pendingBefore = card;
    }
    // The row position is zero-based: deleting the third row (RecNo 3) stores 2, where undo
    // inserts the card again.
    m_pendingDelete = CardChange{std::move(card), std::nullopt, m_host.table.RecNo() - 1};
}

void TCardHistory::onAfterDelete()
{
    if (!m_pendingDelete) {
        return;
    }
    CardChange change = std::move(*m_pendingDelete);
    m_pendingDelete.reset();
    endPending();
    record(StepKind::Delete, std::move(change));
    if (m_host.Changed && m_groupDepth == 0) {
        m_host.Changed();
    }
}

void TCardHistory::endPending()
{
    m_pending = false;
    m_pendingBefore.reset();
    m_pendingAfter.reset();
}

void TCardHistory::record(StepKind kind, CardChange change)
{
    // In a group, a card seen before keeps its first before snapshot and takes the newest after,
    // so a card imported and then edited stays one new-card change. A card new or deleted in the
    // group is added to it; an edit of a card not yet in the group does not match either test and
    // is pushed as a step of its own straight away.
    if (m_groupDepth > 0) {
        const std::int32_t id = change.after ? change.after->id : change.before->id;
        const auto known = m_groupCards.find(id);
        if (known != m_groupCards.end()) {
            CardChange &composed = m_group.changes[known->second];
            composed.after = std::move(change.after);
            composed.rowPosition = change.rowPosition;
            return;
        }
        if (!(change.before && change.after)) {
            m_groupCards.emplace(id, m_group.changes.size());
            m_group.changes.push_back(std::move(change));
            return;
        }
    }
    CardStep step;
    step.kind = kind;
    step.label = labelFor(kind, change);
    step.changes.push_back(std::move(change));
    push(std::move(step));
}

void TCardHistory::push(CardStep step)
{
    // Recording anything new drops every redo step, and their bytes from the total.
    step.bytes = bytesOf(step);
    for (const CardStep &undone : m_redo) {
        m_bytes -= undone.bytes;
    }
    m_redo.clear();
    m_bytes += step.bytes;
    m_undo.push_back(std::move(step));
    trim();
}

void TCardHistory::trim()
{
    // The newest step is always kept, even when it alone exceeds kMaxBytes.
    while (m_undo.size() > 1 && (m_undo.size() > kMaxSteps || m_bytes > kMaxBytes)) {
        m_bytes -= m_undo.front().bytes;
        m_undo.pop_front();
    }
}

void TCardHistory::BeginGroup(StepKind kind, const QString &label)
{
    // Groups nest; only the outermost BeginGroup sets the step's kind and label, and inner
    // EndGroups only count down.
    if (m_groupDepth++ == 0) {
        m_group = CardStep{};
        m_group.kind = kind;
        m_group.label = label;
    }
}

void TCardHistory::EndGroup()
{
    if (m_groupDepth == 0 || --m_groupDepth > 0) {
        return;
    }
    CardStep step = std::move(m_group);
    m_group = CardStep{};
    m_groupCards.clear();
    // Changes with no net effect are dropped: a card whose before and after are equal, or one that
    // was both added and deleted within the group.
    std::erase_if(step.changes, [](const CardChange &change) {
        return change.before ? change.after && *change.before == *change.after : !change.after;
    });
    if (!step.changes.empty()) {
        if (step.kind == StepKind::Import) {
            const std::size_t count = step.changes.size();
            // Example: an import step labelled "Import" with 3 changes becomes "Import (3 cards)".
            step.label = count == 1 ? QStringLiteral("%1 (1 card)").arg(step.label)
                                    : QStringLiteral("%1 (%2 cards)").arg(step.label).arg(count);
        }
        push(std::move(step));
    }
    // The host is told even when the group left no step.
    if (m_host.Changed) {
        m_host.Changed();
    }
}

void TCardHistory::Clear()
{
    m_undo.clear();
    m_redo.clear();
    m_bytes = 0;
    if (m_host.Changed) {
        m_host.Changed();
    }
}

// ---- The buttons ------------------------------------------------------------------------------

bool TCardHistory::CanUndo() const
{
    // An edit in progress can be undone: Undo first posts it as a step of its own, then undoes
    // that.
    return !m_undo.empty() || m_pending || editing(m_host.table);
}

QString TCardHistory::pendingLabel() const
{
    if (!m_pendingBefore) {
        return QStringLiteral("New");
    }
    const std::string name = m_host.table.FieldByName("NAME").AsString();
    if (name != m_pendingBefore->name) {
        return QStringLiteral("Rename %1 to %2").arg(quoted(m_pendingBefore->name), quoted(name));
    }
    return QStringLiteral("Edit %1").arg(quoted(name));
}

QString TCardHistory::UndoHint() const
{
    if (m_pending) {
        return QStringLiteral("Undo %1").arg(pendingLabel());
    }
    return m_undo.empty() ? QStringLiteral("Undo")
                          : QStringLiteral("Undo %1").arg(m_undo.back().label);
}

QString TCardHistory::RedoHint() const
{
    return m_redo.empty() ? QStringLiteral("Redo")
                          : QStringLiteral("Redo %1").arg(m_redo.back().label);
}

// ---- Undo and Redo ----------------------------------------------------------------------------

void TCardHistory::Undo()
{
    if (editing(m_host.table)) {
        m_host.table.CheckBrowseMode();  // the edit in progress becomes the newest step
    }
    if (!m_undo.empty()) {
        apply(Direction::Back);
    }
}

void TCardHistory::Redo()
{
    // Posting the edit records a step, and recording clears the redo stack, so a Redo during a
    // changed edit then has nothing to redo.
    if (editing(m_host.table)) {
        m_host.table.CheckBrowseMode();
    }
    if (!m_redo.empty()) {
        apply(Direction::Forward);
    }
}

void TCardHistory::apply(Direction direction)
{
    store::TqelMemTable &t = m_host.table;
    // The step stays in its stack until the whole step has been applied, so a refusal leaves both
    // stacks as they were.
    CardStep &step = direction == Direction::Back ? m_undo.back() : m_redo.back();
    // The search must not hide the cards the step touches, nor a card whose name it would
    // take: it is switched off underneath while the step works and put back afterwards.
    const bool filtered = t.Filtered();
    const std::int32_t wasCurrent =
        t.RecordCount() > 0 ? t.FieldByName("ID").AsInteger() : std::int32_t{0};
    t.DisableControls();
    auto restoreView = [&] {
        if (filtered && !t.Filtered()) {
            t.SetFiltered(true);
        }
        t.EnableControls();
    };
    std::optional<std::int32_t> touched;
    try {
        if (filtered) {
            t.SetFiltered(false);
        }
        // A refused step changes nothing: the former current card is found again, the filter
        // restored and the host told why.
        if (refusedName(step, direction)) {
            locate(wasCurrent);
            restoreView();
            m_host.refuse(QStringLiteral(
                "A card with the name you specified already exists. Specify a different name."));
            return;
        }
        // Keeps the table hooks from recording the changes made while replaying.
        m_applying = true;
        if (direction == Direction::Back) {
            // Undo replays the changes in reverse order, so changes made one on another come back
            // out in the right sequence.
            for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it) {
                applyChange(*it, direction);
            }
        } else {
            for (CardChange &change : step.changes) {
                applyChange(change, direction);
            }
        }
        m_applying = false;
        // The card to show afterwards is the first the step leaves in the table; a step that only
        // removes cards shows none.
        for (const CardChange &change : step.changes) {
            const auto &target = direction == Direction::Back ? change.before : change.after;
            if (target) {
                touched = target->id;
                break;
            }
        }
    } catch (...) {
        // Part of the step may be done: the history no longer matches the table.
        m_applying = false;
        if (editing(t)) {
            t.Cancel();
        }
        restoreView();
        // Both stacks are cleared because neither matches the table any more.
        Clear();
        throw;
    }
    restoreView();
    if (direction == Direction::Back) {
        m_redo.push_back(std::move(m_undo.back()));
        m_undo.pop_back();
    } else {
        m_undo.push_back(std::move(m_redo.back()));
        m_redo.pop_back();
    }
    if (touched) {
        showCard(*touched);
    }
    m_host.DataChanged();
    m_host.UpdateCommandStates();
    if (m_host.Changed) {
        m_host.Changed();
    }
}

bool TCardHistory::refusedName(const CardStep &step, Direction direction)
{
    // The history sees every change of the cards, so a name a step brings back is free unless
    // something the history did not see took it. That is looked for in steps of a few cards;
    // a whole import would cost a look through every card for each of its cards.
    constexpr std::size_t kLookedAt = 16;
    store::TqelMemTable &t = m_host.table;
    // A step of 17 or more changes is never checked and never refused.
    if (step.changes.size() > kLookedAt) {
        return false;
    }
    for (const CardChange &change : step.changes) {
        const auto &target = direction == Direction::Back ? change.before : change.after;
        if (!target) {
            continue;
        }
        // locate moves the current record; a card that is there and already has the target name
        // needs no look for duplicates.
        if (locate(target->id) && t.FieldByName("NAME").AsString() == target->name) {
            continue;  // the card keeps its name
        }
        // The same test as the Name dialog's: the table's compare rules for names.
        if (t.RecordCount() > 0 && t.Locate("NAME", target->name, 0) &&
            t.FieldByName("ID").AsInteger() != target->id) {
            return true;
        }
    }
    return false;
}

void TCardHistory::applyChange(CardChange &change, Direction direction)
{
    // Going back, the card should end as its before snapshot and starts as its after; going
    // forward, the other way round.
    const auto &target = direction == Direction::Back ? change.before : change.after;
    const auto &other = direction == Direction::Back ? change.after : change.before;
    if (!other) {
        // The card is not there on this side of the step: it comes (back). Its number is free,
        // since the table never hands out a number again.
        insertCard(*target, change.rowPosition);
        return;
    }
    // The card as it should be now is looked for first; if it is gone, the change is skipped and
    // the rest of the step goes on.
    if (!locate(other->id)) {
        return;  // gone by a way the history did not see
    }
    if (!target) {
        removeCard(change);
        return;
    }
    // Comparing with the card as it stands lets writeCard set only the fields that differ.
    const CardSnapshot now = currentCard(&*target);
    writeCard(*target, &now);
}

void TCardHistory::removeCard(CardChange &change)
{
    // The position is taken again at removal, so inserting the card back later puts it in the row
    // it was removed from.
    change.rowPosition = m_host.table.RecNo() - 1;
    m_host.table.Delete();
}

void TCardHistory::writeCard(const CardSnapshot &target, const CardSnapshot *now)
{
    store::TqelMemTable &t = m_host.table;
    // A card already equal to the target is not put into edit and not posted, so the table sees no
    // change.
    if (now && *now == target) {
        return;
    }
    if (!editing(t)) {
        t.Edit();
    }
    // A text field is written only when it differs, or when there is nothing to compare with (a
    // new record).
    auto text = [&](const char *field, const HistoryText &value, const HistoryText *was) {
        if (!was || !(*was == value)) {
            t.FieldByName(field).SetAsString(value.str());
        }
    };
    if (!now || now->name != target.name) {
        t.FieldByName("NAME").SetAsString(target.name);
    }
    text("MAILING_ADDRESS", target.address, now ? &now->address : nullptr);
    text("TEXT", target.notes, now ? &now->notes : nullptr);
    if (!now || now->created != target.created) {
        t.FieldByName("DATE_CREATED").SetAsDateTime(target.created);
    }
    t.Post();
}

void TCardHistory::insertCard(const CardSnapshot &target, int rowPosition)
{
    store::TqelMemTable &t = m_host.table;
    const int count = t.RecordCount();
    // A position inside the table inserts before the row now there: position 2 in a table of 5
    // rows sets RecNo 3 and inserts. Position -1 or one past the end appends.
    if (rowPosition >= 0 && rowPosition < count) {
        t.SetRecNo(rowPosition + 1);
        t.Insert();
    } else {
        t.Append();
    }
    // The card's own number is set explicitly, since writeCard never sets ID.
    t.FieldByName("ID").SetAsInteger(target.id);
    writeCard(target, nullptr);
}

bool TCardHistory::locate(std::int32_t id)
{
    store::TqelMemTable &t = m_host.table;
    if (t.RecordCount() < 1) {
        return false;
    }
    // Undoing an import takes its cards back from the end of the table, one after another: the
    // current card, then the last, are looked at before the whole table is.
    if (t.FieldByName("ID").AsInteger() == id) {
        return true;
    }
    t.Last();
    return t.FieldByName("ID").AsInteger() == id || t.Locate("ID", id, 0);
}

void TCardHistory::showCard(std::int32_t id)
{
    // When the card cannot be found and the table is filtered, the search is taken to be hiding
    // it; otherwise nothing more is done.
    if (locate(id) || !m_host.table.Filtered()) {
        return;
    }
    m_host.search.ClearSearch();  // the search would hide the card
    locate(id);
}

}  // namespace tessary::commands
