// Store settings: ticker text, shop name, tax, tare, goods group, seller,
// date and time; and the barcode method, which only reports.
#include "addin/tables.h"
#include "commands/command.h"

bool SendTickerText(CAddInNative& c, tVariant* result, tVariant* args) {
    using namespace ticker_frame;
    return SendTextCommand(c, result, args[0], kTickerTextFrame,
                           [](uint8_t* f, const WCHAR_T* text) {
                               return WriteTextField(text, f + kText, kTextWidth);
                           });
}

bool SendShopName(CAddInNative& c, tVariant* result, tVariant* args) {
    using namespace shop_name_frame;
    return SendTextCommand(c, result, args[0], kShopNameFrame,
                           [](uint8_t* f, const WCHAR_T* text) {
                               Put16(f + kOne, 1);
                               return WriteTextField(text, f + kText, kTextWidth);
                           });
}

bool SendTax(CAddInNative& c, tVariant* result, tVariant* args) {
    using namespace tax_frame;
    return SendOneFrame(c, result, kTaxFrame, [&](uint8_t* f) {
        Put16(f + kFirst, Low16(args[0]));
        Put16(f + kSecond, Low16(args[1]));
        return true;
    });
}

bool SendTare(CAddInNative& c, tVariant* result, tVariant* args) {
    using namespace tare_frame;
    return SendOneFrame(c, result, kTareFrame, [&](uint8_t* f) {
        Put16(f + kFirst, Low16(args[0]));
        // The low 16 bits taken as signed and widened.
        const int32_t second = static_cast<int16_t>(Low16(args[1]));
        Put32(f + kSecond, static_cast<uint32_t>(second));
        return true;
    });
}

bool SendGoodsGroup(CAddInNative& c, tVariant* result, tVariant* args) {
    using namespace goods_group_frame;
    const uint16_t number = Low16(args[0]);
    return SendTextCommand(c, result, args[1], kGoodsGroupFrame,
                           [&](uint8_t* f, const WCHAR_T* text) {
                               Put16(f + kNumber, number);
                               Put16(f + kNumberAgain, number);
                               return WriteTextField(text, f + kText, kTextWidth);
                           });
}

bool SendSeller(CAddInNative& c, tVariant* result, tVariant* args) {
    using namespace seller_frame;
    const uint16_t number = Low16(args[0]);
    return SendTextCommand(c, result, args[1], kSellerFrame,
                           [&](uint8_t* f, const WCHAR_T* text) {
                               Put16(f + kNumber, number);
                               return WriteTextField(text, f + kText, kTextWidth);
                           });
}

bool SendDateTime(CAddInNative& c, tVariant* result, tVariant* args) {
    using namespace date_time_frame;
    if (args[0].vt != VTYPE_TM) {
        SetScaleResult(result, resultWrongArgument);
        return false;
    }
    const tm t = args[0].tmVal;
    return SendOneFrame(c, result, kDateTimeFrame, [&](uint8_t* f) {
        f[kDay] = static_cast<uint8_t>(t.tm_mday);
        f[kMonth] = static_cast<uint8_t>(static_cast<unsigned>(t.tm_mon) + 1u);
        f[kYear] = static_cast<uint8_t>(static_cast<unsigned>(t.tm_year) - 100u);
        f[kHour] = static_cast<uint8_t>(t.tm_hour);
        f[kMinute] = static_cast<uint8_t>(t.tm_min);
        f[kSecond] = static_cast<uint8_t>(t.tm_sec);
        return true;
    });
}

bool SendBarCode(CAddInNative& c, tVariant*, tVariant* args) {
    Report(c, msgBarCode, static_cast<int>(args[0].vt));
    return true;
}
