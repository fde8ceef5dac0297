// Every frame the component sends, in one place: the envelope, the header of
// each request and the byte offsets of each record.
//
// Envelope, n bytes in all (n = 17 + recordCount * recordSize, at most 65535):
//   0      stx 0x02
//   1-2    length = n - 9, little-endian
//   3-4    recordCount, little-endian
//   5-6    recordSize, little-endian
//   7      0
//   8-9    command, little-endian
//   10-11  subcommand, little-endian
//   12-13  flagWord, little-endian
//   14     flagByte
//   15     records, back to back
//   n-2    CRC-16/XMODEM over bytes 1 .. n-3, high byte first, then low byte
#ifndef ORVEL_LINK_FRAMES_H
#define ORVEL_LINK_FRAMES_H

#include <stdint.h>

const uint8_t kStx = 0x02;
const int kHeaderSize = 15;
const int kEnvelopeSize = 17;  // header and CRC
const uint32_t kMaxFrameSize = 65535;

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

struct FrameLayout {
    uint16_t command;
    uint16_t subcommand;
    uint16_t flagWord;
    uint8_t flagByte;
    uint16_t recordSize;
};

// One frame per request; all but the upload carry exactly one record.
const FrameLayout kItemRecordsFrame = {cmdItemTable, subItemRecords, 1, 0, 100};
const FrameLayout kDescriptionFrame = {cmdDescription, 0, 1, 1, 202};
const FrameLayout kFixedKeyFrame = {cmdFixedKey, 0, 1, 0, 14};
const FrameLayout kItemRequestFrame = {cmdItemTable, subItemRequest, 1, 1, 45};
const FrameLayout kDeleteAllFrame = {cmdItemTable, subDeleteAll, 0, 1, 45};
const FrameLayout kTickerTextFrame = {cmdTickerText, 0, 1, 1, 100};
const FrameLayout kTaxFrame = {cmdTax, 0, 0, 1, 4};
const FrameLayout kTareFrame = {cmdTare, 0, 1, 1, 6};
const FrameLayout kGoodsGroupFrame = {cmdGoodsGroup, 0, 1, 1, 24};
const FrameLayout kSellerFrame = {cmdSeller, 0, 0, 1, 22};
const FrameLayout kShopNameFrame = {cmdShopName, 0, 0, 1, 72};
const FrameLayout kDateTimeFrame = {cmdDateTime, 0, 0, 1, 6};

constexpr uint32_t FrameSize(const FrameLayout& f, uint32_t records = 1) {
    return kEnvelopeSize + records * f.recordSize;
}

// Item record (upload), offsets within the 100-byte record.
namespace item_record {
const int kRecordSize = 100;
const int kItemNumber = 0;    // 4, little-endian
const int kZeros = 4;         // 13 ASCII '0'
const int kZerosWidth = 13;
const int kName = 17;         // 61: text of at most 59 bytes, then spaces
const int kNameWidth = 61;
const int kNameCapacity = 60; // text and its terminator
const int kValue = 78;        // 4
const int kByteA = 82;        // 1
const int kByteB = 83;        // 1
const int kWordA = 86;        // 2
const int kWordB = 90;
const int kWordC = 92;
const int kWordD = 94;
const int kWordE = 96;
const int kWordF = 98;
}  // namespace item_record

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
const int kYear = 17;         // tm_year - 100
const int kHour = 18;
const int kMinute = 19;
const int kSecond = 20;
}

#endif
