/*
 * Gives each notice kind its fixed name and gathers notice texts both by kind and in one running
 * list, with a limit per kind.
 */
#include "data/sync/sync_merge_result.h"

#include <algorithm>

namespace brevalo {

QString syncNoticeName(SyncNotice kind) {
    switch (kind) {
    case SyncNotice::rubricKept:
        return QStringLiteral("rubricKept");
    case SyncNotice::termKept:
        return QStringLiteral("termKept");
    case SyncNotice::dailyBlockConverted:
        return QStringLiteral("dailyBlockConverted");
    case SyncNotice::clockAhead:
        return QStringLiteral("clockAhead");
    case SyncNotice::brokenStateReplaced:
        return QStringLiteral("brokenStateReplaced");
    case SyncNotice::dataSkipped:
        break;
    }
    return QStringLiteral("dataSkipped");
}

void SyncMergeResult::notice(SyncNotice kind, const QString& text) {
    auto it = std::find_if(notices.begin(), notices.end(), [kind](const auto& n) { return n.first == kind; });
    if (it == notices.end()) {
        notices.append({kind, {}});
        it = notices.end() - 1;
    }
    QStringList& list = it->second;
    // The list may grow one past the limit: texts 1 to 100 are kept, the 101st is replaced by the
    // closing line, and after that neither list takes more of this kind. Other kinds have their
    // own count.
    if (list.size() > kMaxNoticeTexts)
        return;
    const QString& kept = list.size() < kMaxNoticeTexts ? text : moreNoticesText();
    messages << kept;
    list << kept;
}

QStringList SyncMergeResult::noticesOf(SyncNotice kind) const {
    for (const auto& [k, list] : notices)
        if (k == kind)
            return list;
    return {};
}

} // namespace brevalo
