/*
 * Sets what an upload should send against what it is seen to send. PlanUpload works out the frames
 * and items beforehand, FrameCounter adds up the component's messages while the upload runs, and
 * Tally and ProgressLine put both into text. The counter must see the messages in the order they
 * were raised, because a read is credited to the write before it.
 */
#include "tools/host/frames.h"

#include "commands/layouts.h"
#include "commands/upload_range.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"

namespace host {

bool FrameCounter::OnMessage(const Diagnostic& d) {
    long bytes = 0;
    if (LinkEventNumber(onWrote, d, &bytes)) {
        ++framesSent;
        // The envelope is taken off before dividing by the record size; a write shorter than the
        // envelope counts as a frame with no items.
        lastRecords = bytes >= kEnvelopeSize
                          ? static_cast<int>((bytes - kEnvelopeSize) / item_record::kRecordSize)
                          : 0;
        itemsSent += lastRecords;
        return true;
    }
    if (LinkEventNumber(onRead, d, &bytes)) {
        lastReadBytes = bytes;
        if (bytes > mostReadBytes) mostReadBytes = bytes;
        if (bytes > 0 && firstReadBytes < 0) firstReadBytes = bytes;
        readsDiffer = readsDiffer || (bytes > 0 && bytes != firstReadBytes);
        // Only a frame under way can be answered; reading nothing is a close.
        if (framesAcknowledged + framesClosed < framesSent) {
            if (bytes > 0) {
                ++framesAcknowledged;
                itemsAcknowledged += lastRecords;
            } else {
                ++framesClosed;
            }
        }
        // Cleared so that these items are credited once, even if a further read still finds a
        // frame under way.
        lastRecords = 0;
        return true;
    }
    long none = 0;
    // This message only sets the flag; it is not a byte count, so the method still returns false.
    readsDiffer = readsDiffer || LinkEventNumber(onAnswersInPieces, d, &none);
    return false;
}

UploadPlan PlanUpload(size_t tableItems, int batch, int first, int last) {
    UploadPlan plan;
    if (batch <= 0) return plan;
    // The batch is capped before the cast to 16 bits, where 65536 would wrap to 0.
    const UploadRange r = RangeOfUpload(static_cast<uint32_t>(tableItems),
                                        static_cast<uint16_t>(batch < 65535 ? batch : 65535),
                                        static_cast<uint32_t>(first), static_cast<uint32_t>(last));
    if (!r.valid) return plan;
    plan.items = static_cast<int>(r.Records());
    plan.frames = static_cast<int>(r.Frames());
    return plan;
}

std::string Tally(const FrameCounter& c, const UploadPlan& plan) {
    std::string s = lang::Say(lang::Msg::tally, {std::to_string(c.framesSent), std::to_string(plan.frames),
                                                 std::to_string(c.framesAcknowledged)});
    // Closed frames are mentioned only when there were some.
    if (c.framesClosed) s += lang::Count(lang::Msg::tallyClosed, c.framesClosed);
    return s + lang::Say(lang::Msg::tallyItems, {std::to_string(c.itemsSent), std::to_string(plan.items),
                                                 std::to_string(c.itemsAcknowledged)});
}

std::string ProgressLine(const FrameCounter& c, const UploadPlan& plan, long long ms) {
    return lang::Say(lang::Msg::progress, {std::to_string(c.framesSent), std::to_string(plan.frames),
                                           std::to_string(c.framesAcknowledged), std::to_string(c.itemsAcknowledged),
                                           std::to_string(plan.items), Seconds(ms)});
}

}  // namespace host
