// Every request the component sends, in one place: its command code, its
// header and the byte offsets of its record. The envelope is in link/frame.h,
// the item record in items/item_table.h.
#ifndef ORVEL_COMMANDS_LAYOUTS_H
#define ORVEL_COMMANDS_LAYOUTS_H

#include <stdint.h>
#include <string.h>

#include "items/item_table.h"
#include "link/frame.h"

enum Command : uint16_t {
    cmdSeller = 204,
    cmdItemTable = 207,
    cmdDescription = 209,
    cmdGoodsGroup = 210,
    cmdShopName = 212,
    cmdTickerText = 213,
    cmdTare = 215,
    cmdFixedKey = 216,
    cmdTax = 218,
    cmdDateTime = 238,
};

enum ItemTableSubcommand : uint16_t {
    subItemRecords = 0,
    subItemRequest = 3,
    subDeleteAll = 8,
};

// One frame per request; all but the upload carry exactly one record.
constexpr FrameLayout kItemRecordsFrame = {cmdItemTable, subItemRecords, 1, 0,
                                           item_record::kRecordSize};
constexpr FrameLayout kDescriptionFrame = {cmdDescription, 0, 1, 1, 202};
constexpr FrameLayout kFixedKeyFrame = {cmdFixedKey, 0, 1, 0, 14};
constexpr FrameLayout kItemRequestFrame = {cmdItemTable, subItemRequest, 1, 1, 45};
constexpr FrameLayout kDeleteAllFrame = {cmdItemTable, subDeleteAll, 0, 1, 45};
constexpr FrameLayout kTickerTextFrame = {cmdTickerText, 0, 1, 1, 100};
constexpr FrameLayout kTaxFrame = {cmdTax, 0, 0, 1, 4};
constexpr FrameLayout kTareFrame = {cmdTare, 0, 1, 1, 6};
constexpr FrameLayout kGoodsGroupFrame = {cmdGoodsGroup, 0, 1, 1, 24};
constexpr FrameLayout kSellerFrame = {cmdSeller, 0, 0, 1, 22};
constexpr FrameLayout kShopNameFrame = {cmdShopName, 0, 0, 1, 72};
constexpr FrameLayout kDateTimeFrame = {cmdDateTime, 0, 0, 1, 6};

// The item records of an upload: at most this many per frame.
constexpr uint32_t kMaxRecordsPerFrame = MaxRecordsPerFrame(kItemRecordsFrame);

// The single-record requests, for the size of the buffer they share.
constexpr FrameLayout kSingleRecordFrames[] = {
    kDescriptionFrame, kFixedKeyFrame, kItemRequestFrame, kDeleteAllFrame,
    kTickerTextFrame,  kTaxFrame,      kTareFrame,        kGoodsGroupFrame,
    kSellerFrame,      kShopNameFrame, kDateTimeFrame,
};

constexpr uint32_t LargestSingleFrame() {
    uint32_t most = 0;
    for (const FrameLayout& f : kSingleRecordFrames)
        if (FrameSize(f) > most) most = FrameSize(f);
    return most;
}
constexpr uint32_t kMaxSingleFrameSize = LargestSingleFrame();

// Offsets below are from the start of the frame.
namespace description_frame {
const int kNumber = 15;       // 2
const int kText = 17;         // text field of width 200
const int kTextWidth = 200;
}
namespace fixed_key_frame {
const int kKey = 15;          // 2: argument 1
const int kCode = 19;         // 4: argument 0
}
namespace item_request_frame {
const int kItemNumber = 15;   // 4
const int kSpaces = 19;       // 41 spaces
const int kSpacesWidth = 41;
// The record of a request for one item, into a frame of kItemRequestFrame.
inline void WriteRecord(uint8_t* f, uint32_t itemNumber) {
    Put32(f + kItemNumber, itemNumber);
    memset(f + kSpaces, ' ', kSpacesWidth);
}
}
namespace ticker_frame {
const int kText = 15;         // text field of width 100
const int kTextWidth = 100;
}
namespace shop_name_frame {
const int kOne = 15;          // 2: the value 1
const int kText = 17;         // text field of width 70
const int kTextWidth = 70;
}
namespace tax_frame {
const int kFirst = 15;        // 2
const int kSecond = 17;       // 2
}
namespace tare_frame {
const int kFirst = 15;        // 2
const int kSecond = 17;       // 4: signed 16-bit widened to 32
}
namespace goods_group_frame {
const int kNumber = 15;       // 2
const int kText = 17;         // text field of width 20
const int kTextWidth = 20;
const int kNumberAgain = 37;  // 2
}
namespace seller_frame {
const int kNumber = 15;       // 2
const int kText = 17;         // text field of width 20
const int kTextWidth = 20;
}
namespace date_time_frame {
const int kDay = 15;          // tm_mday
const int kMonth = 16;        // tm_mon + 1
const int kYear = 17;         // the year's byte: YearByte
const int kHour = 18;
const int kMinute = 19;
const int kSecond = 20;
// The year goes as its distance from 2000 in one byte, so the scale shows
// kFirstYear to kLastYear, and any other year as the one 256 years apart.
const int kFirstYear = 2000;
const int kLastYear = kFirstYear + 255;
// In unsigned arithmetic: a script's year can be any int.
inline uint8_t YearByte(int year) {
    return static_cast<uint8_t>(static_cast<unsigned>(year) - static_cast<unsigned>(kFirstYear));
}
// The same for a broken-down time's year (years since 1900).
inline uint8_t YearByteOfTm(int tmYear) {
    return static_cast<uint8_t>(static_cast<unsigned>(tmYear) + 1900u - static_cast<unsigned>(kFirstYear));
}
inline int YearOnScale(int year) { return kFirstYear + YearByte(year); }
}

// Each field must end inside its frame.
static_assert(description_frame::kText + description_frame::kTextWidth <=
                  static_cast<int>(FrameSize(kDescriptionFrame)) - kCrcSize, "description");
static_assert(ticker_frame::kText + ticker_frame::kTextWidth <=
                  static_cast<int>(FrameSize(kTickerTextFrame)) - kCrcSize, "ticker");
static_assert(shop_name_frame::kText + shop_name_frame::kTextWidth <=
                  static_cast<int>(FrameSize(kShopNameFrame)) - kCrcSize, "shop name");
static_assert(goods_group_frame::kNumberAgain + 2 <=
                  static_cast<int>(FrameSize(kGoodsGroupFrame)) - kCrcSize, "goods group");
static_assert(item_request_frame::kSpaces + item_request_frame::kSpacesWidth <=
                  static_cast<int>(FrameSize(kItemRequestFrame)) - kCrcSize, "item request");
static_assert(kMaxRecordsPerFrame == 655, "a 16-bit frame holds 655 item records");

#endif
