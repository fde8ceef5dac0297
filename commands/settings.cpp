// Store settings: ticker text, shop name, tax, tare, goods group, seller,
// date and time; and the barcode method, which only reports.
#include "commands/single_frame.h"

bool SendTickerText(Session& s, tVariant* result, tVariant* args) {
    using namespace ticker_frame;
    return SendTextCommand<kTickerTextFrame>(s, result, args[0],
                                             [](uint8_t* f, const WCHAR_T* text) {
                                                 return WriteTextField(text, f + kText, kTextWidth);
                                             });
}

bool SendShopName(Session& s, tVariant* result, tVariant* args) {
    using namespace shop_name_frame;
    return SendTextCommand<kShopNameFrame>(s, result, args[0],
                                           [](uint8_t* f, const WCHAR_T* text) {
                                               Put16(f + kOne, 1);
                                               return WriteTextField(text, f + kText, kTextWidth);
                                           });
}

bool SendTax(Session& s, tVariant* result, tVariant* args) {
    using namespace tax_frame;
    uint16_t first = 0, second = 0;
    if (!Arg16(s, result, args, 0, first) || !Arg16(s, result, args, 1, second)) return false;
    return SendOneFrame<kTaxFrame>(s, result, [&](uint8_t* f) {
        Put16(f + kFirst, first);
        Put16(f + kSecond, second);
        return true;
    });
}

bool SendTare(Session& s, tVariant* result, tVariant* args) {
    using namespace tare_frame;
    uint16_t first = 0, weight = 0;
    if (!Arg16(s, result, args, 0, first) || !Arg16(s, result, args, 1, weight)) return false;
    return SendOneFrame<kTareFrame>(s, result, [&](uint8_t* f) {
        Put16(f + kFirst, first);
        // The low 16 bits taken as signed and widened.
        const int32_t second = static_cast<int16_t>(weight);
        Put32(f + kSecond, static_cast<uint32_t>(second));
        return true;
    });
}

bool SendGoodsGroup(Session& s, tVariant* result, tVariant* args) {
    using namespace goods_group_frame;
    uint16_t number = 0;
    if (!Arg16(s, result, args, 0, number)) return false;
    return SendTextCommand<kGoodsGroupFrame>(s, result, args[1],
                                             [&](uint8_t* f, const WCHAR_T* text) {
                                                 Put16(f + kNumber, number);
                                                 Put16(f + kNumberAgain, number);
                                                 return WriteTextField(text, f + kText, kTextWidth);
                                             });
}

bool SendSeller(Session& s, tVariant* result, tVariant* args) {
    using namespace seller_frame;
    uint16_t number = 0;
    if (!Arg16(s, result, args, 0, number)) return false;
    return SendTextCommand<kSellerFrame>(s, result, args[1],
                                         [&](uint8_t* f, const WCHAR_T* text) {
                                             Put16(f + kNumber, number);
                                             return WriteTextField(text, f + kText, kTextWidth);
                                         });
}

bool SendDateTime(Session& s, tVariant* result, tVariant* args) {
    using namespace date_time_frame;
    tm t;
    if (!ReadDate(args[0], t)) {
        SetScaleResult(result, resultWrongArgument);
        return false;
    }
    return SendOneFrame<kDateTimeFrame>(s, result, [&](uint8_t* f) {
        f[kDay] = static_cast<uint8_t>(t.tm_mday);
        f[kMonth] = static_cast<uint8_t>(static_cast<unsigned>(t.tm_mon) + 1u);
        f[kYear] = YearByteOfTm(t.tm_year);
        f[kHour] = static_cast<uint8_t>(t.tm_hour);
        f[kMinute] = static_cast<uint8_t>(t.tm_min);
        f[kSecond] = static_cast<uint8_t>(t.tm_sec);
        return true;
    });
}

bool SendBarCode(Session& s, tVariant*, tVariant* args) {
    Report(s, onBarCode, static_cast<int>(args[0].vt));
    return true;
}
