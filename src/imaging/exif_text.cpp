/*
 * Turns the decoded Exif values of a TExifItem into display text, mostly with Japanese labels.
 * ExifItemName looks labels up in ItemNames by the item's ordinal. GetItemText checks that the
 * item is present, calls ValueText and turns any exception into the text "Error"; GetItemLine
 * flattens that text to one line and can put the label before it. ValueText picks a format per
 * item and reads unit flags and companion entries (sub-seconds, GPS refs) from the same object.
 * Every item it has no case for goes to EnumItemText, whose tables map coded values to labels and
 * which throws for items that have no table.
 */
#include <QStringList>
#include <cmath>
#include <stdexcept>

#include "imaging/exif_format.h"
#include "imaging/exif_item.h"

namespace marlo::imaging {

namespace {

using E = TExifInfoType;

// One coded value with its label. Value is an int so that character codes such as 'N' or 'K' can
// serve as keys next to plain numbers.
struct TEnumText {
  int Value;
  const char16_t* Text;
};

// Indexed by the ordinal of TExifInfoType, so the order here must follow the enum exactly. A name
// inserted or left out shifts the label of every later item.
const char16_t* const ItemNames[ExifInfoCount] = {
    u"Exif Version",
    u"FlashPix Version",
    u"画像タイトル",
    u"メーカー名",
    u"モデル名",
    u"ソフトウェア",
    u"メーカーノート",
    u"作者名",
    u"撮影著作権者",
    u"編集著作権者",
    u"ユーザーコメント",
    u"撮影日時",
    u"撮影日時サブ",
    u"作成日時",
    u"作成日時サブ",
    u"変更日時",
    u"変更日時サブ",
    u"ファイルソース",
    u"シーンタイプ",
    u"色空間情報",
    u"画像圧縮モード",
    u"実効画像幅",
    u"実効画像高",
    u"解像度(X)",
    u"解像度(Y)",
    u"解像度単位",
    u"レンズ焦点距離",
    u"焦点面解像度(X)",
    u"焦点面解像度(Y)",
    u"焦点面解像度単位",
    u"センサー方式",
    u"測光方式",
    u"スペクトル感度",
    u"ISOｽﾋﾟｰﾄﾞﾚｰﾄ",
    u"ｼｬｯﾀｰｽﾋﾟｰﾄﾞ",
    u"露出時間",
    u"絞り値",
    u"Ｆナンバー",
    u"レンズ最小Ｆ値",
    u"輝度値",
    u"露光補正値",
    u"光源",
    u"フラッシュ",
    u"フラッシュ強度",
    u"露出プログラム",
    u"露出インデックス",
    u"被写体距離",
    u"被写体位置",
    u"関連音声ファイル",
    u"再生ガンマ",
    u"被写体領域",
    u"個別画像処理",
    u"露出モード",
    u"ホワイトバランス",
    u"デジタルズーム",
    u"35mm換算焦点距離",
    u"撮影シーンタイプ",
    u"ｹﾞｲﾝ制御",
    u"撮影コントラスト",
    u"撮影彩度",
    u"撮影シャープネス",
    u"撮影条件記述事項",
    u"被写体距離レンジ",
    u"画像ユニークＩＤ",
    u"GPS Version",
    u"北緯/南緯",
    u"緯度",
    u"東経/西経",
    u"経度",
    u"高度基準",
    u"高度",
    u"GPS日付",
    u"GPS時間",
    u"衛星信号",
    u"受信状態",
    u"測位方法",
    u"測位の信頼性",
    u"移動速度単位",
    u"移動速度",
    u"進行方向基準",
    u"進行方向",
    u"撮影方向基準",
    u"撮影方向",
    u"測地系",
    u"目的地の北緯/南緯",
    u"目的地の緯度",
    u"目的地の東経/西経",
    u"目的地の経度",
    u"目的地の方向基準",
    u"目的地の方向",
    u"目的地の距離単位",
    u"目的地の距離",
    u"測位方式の名称",
    u"測位地点の名称",
    u"GPS補正測位",
};

// Each table ends with the text for every other value (its Value is ignored).
const TEnumText FileSourceTexts[] = {{0, u"その他"},
                                     {1, u"透過型スキャナー"},
                                     {2, u"反射型スキャナー"},
                                     {3, u"Digital Still Camera"},
                                     {-1, u"予約"}};
const TEnumText SceneTypeTexts[] = {{1, u"直接撮影された画像"}, {-1, u"予約"}};
// 0xFFFF is matched against the value as a plain int, so it only hits when the stored value
// arrives unsigned and unchanged.
const TEnumText ColorSpaceTexts[] = {{1, u"sRGB"}, {0xFFFF, u"Uncalibrated"}, {-1, u"予約"}};
const TEnumText SensingMethodTexts[] = {{1, u"未定義"},
                                        {2, u"単板カラーセンサ"},
                                        {3, u"２板カラーセンサ"},
                                        {4, u"３板カラーセンサ"},
                                        {5, u"色順序カラーセンサ"},
                                        {7, u"３線リニアセンサ"},
                                        {8, u"色順序リニアセンサ"},
                                        {-1, u"予約"}};
const TEnumText MeteringModeTexts[] = {{0, u"不明"},     {1, u"平均"},           {2, u"中央重点"},
                                       {3, u"スポット"}, {4, u"マルチスポット"}, {5, u"分割測光"},
                                       {6, u"部分測光"}, {255, u"その他"},       {-1, u"予約"}};
const TEnumText LightSourceTexts[] = {
    {0, u"Auto/Custom"}, {1, u"昼光"},        {2, u"蛍光灯"},      {3, u"タングステン"},
    {4, u"フラッシュ"},  {9, u"晴天"},        {10, u"曇天"},       {11, u"日陰"},
    {12, u"D5700-7100"}, {13, u"N4600-5400"}, {14, u"W3900-4500"}, {15, u"WW3200-3700"},
    {17, u"標準光Ａ"},   {18, u"標準光Ｂ"},   {19, u"標準光Ｃ"},   {20, u"Ｄ５５"},
    {21, u"Ｄ６５"},     {22, u"Ｄ７５"},     {23, u"Ｄ５０"},     {24, u"ISO Studio Tungsten"},
    {255, u"その他"},    {-1, u"予約"}};
const TEnumText ExposureProgramTexts[] = {
    {0, u"未定義"},         {1, u"マニュアル"},         {2, u"ノーマルプログラム"},
    {3, u"絞り優先AE"},     {4, u"シャッター優先AE"},   {5, u"Creative Program"},
    {6, u"Action Program"}, {7, u"ポートレイトモード"}, {8, u"ランドスケープモード"},
    {-1, u"予約"}};
const TEnumText CustomRenderedTexts[] = {
    {0, u"通常処理（Normal Process）"}, {1, u"特殊処理（Custom Process）"}, {-1, u"不明"}};
const TEnumText ExposureModeTexts[] = {{0, u"自動（Auto Exposure）"},
                                       {1, u"マニュアル（Manual Exposure）"},
                                       {2, u"オートブラケット（Auto Bracket）"},
                                       {-1, u"不明"}};
const TEnumText WhiteBalanceTexts[] = {
    {0, u"自動（Auto White Balance）"}, {1, u"マニュアル（Manual White Balance）"}, {-1, u"不明"}};
const TEnumText SceneCaptureTexts[] = {{0, u"標準（Standard）"},
                                       {1, u"風景（Landscape）"},
                                       {2, u"人物（Portrait）"},
                                       {3, u"夜景（Night Scene）"},
                                       {-1, u"不明"}};
const TEnumText GainControlTexts[] = {{0, u"無し（None）"},
                                      {1, u"弱い増感（Low Gain Up）"},
                                      {2, u"強い増感（High Gain Up）"},
                                      {3, u"弱い減感（Low Gain Down）"},
                                      {4, u"強い減感（High Gain Down）"},
                                      {-1, u"不明"}};
const TEnumText ContrastTexts[] = {
    {0, u"標準（Normal）"}, {1, u"軟調（Soft）"}, {2, u"硬調（Hard）"}, {-1, u"不明"}};
const TEnumText SaturationTexts[] = {{0, u"標準（Normal）"},
                                     {1, u"低彩度（Low Saturation）"},
                                     {2, u"高彩度（High Saturation）"},
                                     {-1, u"不明"}};
const TEnumText SharpnessTexts[] = {
    {0, u"標準（Normal）"}, {1, u"弱い（Soft）"}, {2, u"強い（Hard）"}, {-1, u"不明"}};
const TEnumText DistanceRangeTexts[] = {{0, u"不明"},
                                        {1, u"マクロ（Macro）"},
                                        {2, u"近景（Close View）"},
                                        {3, u"遠景（Distance View）"},
                                        {-1, u"予約"}};
// One table serves the latitude and longitude refs of both the position and the destination, since
// each ref is a single letter.
const TEnumText LatLongRefTexts[] = {
    {'N', u"北緯"}, {'S', u"南緯"}, {'E', u"東経"}, {'W', u"西経"}, {-1, u"不明"}};
const TEnumText AltitudeRefTexts[] = {{0, u"海抜"}, {1, u"海面下"}, {-1, u"不明"}};
// Upper and lower case letters both map to the same label, so a ref written in either case is
// recognised.
const TEnumText StatusTexts[] = {
    {'A', u"測位"}, {'a', u"測位"}, {'V', u"未測定"}, {'v', u"未測定"}, {-1, u"不明"}};
const TEnumText MeasureModeTexts[] = {
    {'2', u"2-dimensional"}, {'3', u"3-dimensional"}, {-1, u"不明"}};
const TEnumText SpeedRefTexts[] = {{'K', u"km/h"},   {'k', u"km/h"}, {'M', u"mile/h"},
                                   {'m', u"mile/h"}, {'N', u"knot"}, {'n', u"knot"},
                                   {-1, u"不明"}};
const TEnumText DirectionRefTexts[] = {
    {'T', u"真方位"}, {'t', u"真方位"}, {'M', u"磁方位"}, {'m', u"磁方位"}, {-1, u"不明"}};
const TEnumText DistanceRefTexts[] = {{'K', u"km"},   {'k', u"km"},   {'M', u"mile"},
                                      {'m', u"mile"}, {'N', u"海里"}, {'n', u"海里"},
                                      {-1, u"不明"}};
const TEnumText DifferentialTexts[] = {{0, u"単独測位"}, {1, u"Differtial補正測位"}, {-1, u"不明"}};

// Searches every entry except the last, in order, so the first of two equal values wins. The last
// entry is the fallback for any value not found. For example, a file source of 4 matches none of 0
// to 3 and gets the last label.
template <size_t N>
QString EnumText(const TEnumText (&table)[N], int value) {
  for (size_t i = 0; i + 1 < N; ++i)
    if (table[i].Value == value) return QString::fromUtf16(table[i].Text);
  return QString::fromUtf16(table[N - 1].Text);
}

// Several ref items share one table. Any item without a table throws invalid_argument; this is how
// the default case of ValueText ends up shown as "Error" by GetItemText.
QString EnumItemText(E item, int v) {
  switch (item) {
    case E::eiFileSource:
      return EnumText(FileSourceTexts, v);
    case E::eiSceneType:
      return EnumText(SceneTypeTexts, v);
    case E::eiColorSpace:
      return EnumText(ColorSpaceTexts, v);
    case E::eiSensingMethod:
      return EnumText(SensingMethodTexts, v);
    case E::eiMeteringMode:
      return EnumText(MeteringModeTexts, v);
    case E::eiLightSource:
      return EnumText(LightSourceTexts, v);
    case E::eiExposureProgram:
      return EnumText(ExposureProgramTexts, v);
    case E::eiCustomRendered:
      return EnumText(CustomRenderedTexts, v);
    case E::eiExposureMode:
      return EnumText(ExposureModeTexts, v);
    case E::eiWhiteBalance:
      return EnumText(WhiteBalanceTexts, v);
    case E::eiSceneCaptureType:
      return EnumText(SceneCaptureTexts, v);
    case E::eiGainControl:
      return EnumText(GainControlTexts, v);
    case E::eiContrast:
      return EnumText(ContrastTexts, v);
    case E::eiSaturation:
      return EnumText(SaturationTexts, v);
    case E::eiSharpness:
      return EnumText(SharpnessTexts, v);
    case E::eiSubjectDistanceRange:
      return EnumText(DistanceRangeTexts, v);
    case E::eiGPSLatitudeRef:
    case E::eiGPSLongitudeRef:
    case E::eiGPSDestLatitudeRef:
    case E::eiGPSDestLongitudeRef:
      return EnumText(LatLongRefTexts, v);
    case E::eiGPSAltitudeRef:
      return EnumText(AltitudeRefTexts, v);
    case E::eiGPSStatus:
      return EnumText(StatusTexts, v);
    case E::eiGPSMeasureMode:
      return EnumText(MeasureModeTexts, v);
    case E::eiGPSSpeedRef:
      return EnumText(SpeedRefTexts, v);
    case E::eiGPSTrackRef:
    case E::eiGPSImgDirectionRef:
    case E::eiGPSDestBearingRef:
      return EnumText(DirectionRefTexts, v);
    case E::eiGPSDestDistanceRef:
      return EnumText(DistanceRefTexts, v);
    case E::eiGPSDifferential:
      return EnumText(DifferentialTexts, v);
    default:
      throw std::invalid_argument("not an enumeration");
  }
}

// Splits the day-count value into calendar and clock fields with DecodeDateTime. Milliseconds are
// always dropped, and the date uses slashes, not the colons of the stored Exif text.
QString DateText(double value, bool withTime) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  if (!withTime) return QString::asprintf("%04d/%02d/%02d", y, mo, d);
  return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

// Reads the flash word as bit fields. Bit 0 means fired, bits 1-2 pick the return-light label,
// bits 3-4 pick the mode, a set bit 5 means no flash function, and bit 6 means red-eye reduction.
// For example, 0x19 gives fired, mode index 3, return index 0, flash present, no red-eye. The
// masks with 3 keep both indexes inside their four-entry arrays for any value.
QString FlashText(int v) {
  static const char16_t* const Modes[4] = {u"不明", u"強制", u"禁止", u"自動"};
  static const char16_t* const Returns[4] = {u"機能無し", u"予約", u"未検出", u"検出"};
  return FormatText(QStringLiteral("%s(%s); 赤目(%s); ｽﾄﾛﾎﾞ(%s); ﾘﾀｰﾝ(%s)"),
                    {(v & 1) ? QStringLiteral("発光") : QStringLiteral("未発光"),
                     QString::fromUtf16(Modes[(v >> 3) & 3]),
                     (v & 0x40) ? QStringLiteral("有り") : QStringLiteral("無し"),
                     (v & 0x20) ? QStringLiteral("無し") : QStringLiteral("有り"),
                     QString::fromUtf16(Returns[(v >> 1) & 3])});
}

// Adds the three parts into decimal degrees and splits that back into whole degrees, whole minutes
// and fractional seconds, which also normalises uneven input. For example, 35 degrees, 90 minutes
// and 0 seconds gives 36.5, shown as 36 degrees, 30 minutes, 00.00 seconds. A non-finite sum
// throws, and a ref that is not N, S, E or W gives a leading "?".
QString CoordText(const TGpsCoordRec& c, int ref) {
  const double v = c.Degrees + c.Minutes / 60 + c.Seconds / 3600;
  if (!std::isfinite(v)) throw std::invalid_argument("coordinate");
  const double degrees = std::trunc(v);
  const double fracMinutes = (v - degrees) * 60;
  const double minutes = std::trunc(fracMinutes);
  const double seconds = (fracMinutes - minutes) * 60;
  const QString letter = ref == 'N' || ref == 'S' || ref == 'E' || ref == 'W' ? QString(QChar(ref))
                                                                              : QStringLiteral("?");
  return letter + FormatText(QStringLiteral("%s度%s分%s秒"),
                             {FormatPicture(QStringLiteral("#00"), degrees),
                              FormatPicture(QStringLiteral("00"), minutes),
                              FormatPicture(QStringLiteral("00.00"), seconds)});
}

// Puts the readable form first and the raw APEX value, with three decimals, after it on the same
// line.
QString Apex(const QString& text, double value) {
  return FormatText(QStringLiteral("%-10s ←%7.3n(Apex)"), {text, value});
}

}  // namespace

// An out-of-range ordinal gets the fallback label instead of reading outside ItemNames.
QString ExifItemName(TExifInfoType item) {
  const int n = Ord(item);
  if (n < 0 || n >= ExifInfoCount) return QStringLiteral("不明");
  return QString::fromUtf16(ItemNames[n]);
}

// The ordinal is checked before Has is asked. Any exception from ValueText (a non-numeric version,
// a non-finite coordinate, an item with no text form) becomes "Error", not a failure of the
// caller.
QString TExifItem::GetItemText(TExifInfoType item, const QString& missingText) const {
  if (Ord(item) >= ExifInfoCount || !Has(item)) return missingText;
  try {
    return ValueText(item);
  } catch (const std::exception&) {
    return QStringLiteral("Error");
  }
}

// CR and LF become spaces so that a multi-line value such as a comment fits on one line. The
// format receives the label first and the text second; if formatting throws, the plain text is
// returned.
QString TExifItem::GetItemLine(TExifInfoType item, bool withName, const QString& missingText,
                               const QString& format) const {
  QString text = GetItemText(item, missingText);
  text.replace(u'\r', u' ').replace(u'\n', u' ');
  text = text.trimmed();
  if (!withName) return text;
  try {
    return FormatText(format, {ExifItemName(item), text});
  } catch (const std::exception&) {
    return text;
  }
}

// f is the value record of the item. Each case reads the field that suits its item: Number,
// Integer, Text, Version or Coord.
QString TExifItem::ValueText(TExifInfoType item) const {
  const TExifValueRec& f = Value(item);
  const auto pic = [](const char16_t* picture, double v) {
    return FormatPicture(QString::fromUtf16(picture), v);
  };
  switch (item) {
    case E::eiExifVersion:
    case E::eiFlashpixVersion: {
      bool ok = false;
      // The four version bytes are read as one decimal number and divided by 100, so "0221"
      // becomes 221 and is shown as 2.21.
      const int v = QByteArray(reinterpret_cast<const char*>(f.Version), 4).toInt(&ok);
      if (!ok) throw std::invalid_argument("version is not a number");
      return FormatNumber(v / 100.0, 2);
    }
    case E::eiMakerNote:
      return f.Text;
    case E::eiDateTimeOriginal:
    case E::eiDateTimeDigitized:
    case E::eiDateTime: {
      // A zero date is shown as unknown rather than as the base date of the day count.
      if (f.Number == 0) return QStringLiteral("不明");
      // Relies on each date item being directly followed in the enum by its sub-second item, as
      // the order of ItemNames shows. A sub-second value of 25 appends ".25".
      const E sub = static_cast<E>(Ord(item) + 1);
      QString text = DateText(f.Number, true);
      if (Value(sub).Integer > 0) text += u'.' + QString::number(Value(sub).Integer);
      return text;
    }
    case E::eiSubSecTimeOriginal:
    case E::eiSubSecTimeDigitized:
    case E::eiSubSecTime:
      return pic(u"#,##0 \"(ms)\"", f.Integer);
    case E::eiCompressedBitsPerPixel:
      return FormatText(QStringLiteral("%.1n (bit/Pixel)"), {f.Number});
    case E::eiPixelXDimension:
    case E::eiPixelYDimension:
      return FormatText(QStringLiteral("%5.0n (Pixel)"), {double(f.Integer)});
    case E::eiXResolution:
    case E::eiYResolution:
      // Without a unit entry the bare number is shown; otherwise FResolutionInInches chooses
      // between inch and centimetre.
      if (!Has(E::eiResolutionUnit)) return FormatText(QStringLiteral("%5.0n"), {f.Number});
      return FormatText(FResolutionInInches ? QStringLiteral("%5.0n (dot/inch)")
                                            : QStringLiteral("%5.0n (dot/cm)"),
                        {f.Number});
    case E::eiResolutionUnit:
      return FResolutionInInches ? QStringLiteral("dot/inch") : QStringLiteral("dot/cm");
    case E::eiFocalLength:
      return pic(u"#,##0.## \"(mm)\"", f.Number);
    case E::eiFocalPlaneXResolution:
    case E::eiFocalPlaneYResolution:
      if (!Has(E::eiFocalPlaneResolutionUnit))
        return FormatText(QStringLiteral("%5.0n"), {f.Number});
      return FormatText(FFocalPlaneInCentimetres ? QStringLiteral("%5.0n (dot/cm)")
                                                 : QStringLiteral("%5.0n (dot/inch)"),
                        {f.Number});
    case E::eiFocalPlaneResolutionUnit:
      return FFocalPlaneInCentimetres ? QStringLiteral("dot/cm") : QStringLiteral("dot/inch");
    case E::eiShutterSpeedValue: {
      const double tv = f.Number;
      // A value at or below -2147483647 is taken to mean bulb exposure.
      if (tv <= -2147483647.0) return QStringLiteral("バルブ撮影");
      // A positive Tv is shown as a fraction, so Tv 8 gives 1/256 second. Zero or a negative Tv
      // gives whole seconds, so Tv -1 gives 2 seconds.
      const QString t = tv > 0 ? pic(u"\"1/\"#,##0 \"秒\"", std::pow(2.0, tv))
                               : pic(u"#,##0.## \"秒\"", std::pow(2.0, -tv));
      return Apex(t, tv);
    }
    case E::eiExposureTime: {
      const double s = f.Number;
      // Times under one second are shown as a fraction next to the exact value; 0.004 gives 1/250.
      // Longer times and zero are shown as plain seconds.
      if (s > 0 && s < 1)
        return FormatText(QStringLiteral("%-10s ←%7.3n 秒"),
                          {pic(u"\"1/\"#,##0 \"秒\"", 1 / s), s});
      return pic(u"#,##0.## \"秒\"", s);
    }
    case E::eiApertureValue:
    case E::eiMaxApertureValue:
      // An APEX aperture becomes an F number as 2 to the power of Av / 2, so Av 5 gives about
      // F5.66.
      return Apex(pic(u"\"F\"#,##0.##", std::pow(2.0, f.Number / 2)), f.Number);
    case E::eiFNumber:
      return pic(u"\"F\"#,##0.##", f.Number);
    case E::eiBrightnessValue:
    case E::eiExposureBiasValue:
      return pic(u"#,##0.## \"(EV)\"", f.Number);
    case E::eiFlash:
      return FlashText(f.Integer);
    case E::eiFlashEnergy:
      return pic(u"#,##0.## \"(BCPS)\"", f.Number);
    case E::eiExposureIndex:
    case E::eiGamma:
      return pic(u"#,##0.##", f.Number);
    case E::eiSubjectDistance:
      if (FSubjectDistanceInfinite) return QStringLiteral("無限遠 ∞");
      return pic(u"#,##0.## \"(m)\"", f.Number);
    case E::eiSubjectLocation:
      return FormatText(QStringLiteral("( %d , %d )"), {FSubjectLocation[0], FSubjectLocation[1]});
    case E::eiSubjectArea: {
      static const char16_t* const Kinds[4] = {u"中心座標", u"円領域", u"短径領域", u"不明"};
      // Kind & 3 keeps the label index inside the four-entry array for any stored kind.
      const QString kind = QString::fromUtf16(Kinds[FSubjectArea.Kind & 3]);
      const uint16_t* v = FSubjectArea.Values;
      switch (FSubjectArea.Kind) {
        case saPoint:
          return FormatText(QStringLiteral("%s (X=%d,Y=%d )"), {kind, v[0], v[1]});
        case saCircle:
          return FormatText(QStringLiteral("%s (X=%d,Y=%d,R=%d)"), {kind, v[0], v[1], v[2]});
        case saRectangle:
          return FormatText(QStringLiteral("%s (X=%d,Y=%d,W=%d,H=%d)"),
                            {kind, v[0], v[1], v[2], v[3]});
        default:
          return kind;
      }
    }
    case E::eiDigitalZoomRatio:
      // A zero ratio is shown as OFF instead of x 0.
      return f.Number != 0 ? pic(u"\"x \"0.##", f.Number) : QStringLiteral("OFF");
    case E::eiFocalLengthIn35mmFilm:
      return FormatText(QStringLiteral("%d (mm)"), {f.Integer});
    case E::eiGPSVersionID:
      return FormatText(QStringLiteral("%d.%d.%d.%d"),
                        {f.Version[0], f.Version[1], f.Version[2], f.Version[3]});
    case E::eiGPSLatitude:
      // The ref value's Integer is used as the character code of its letter.
      return CoordText(f.Coord, Value(E::eiGPSLatitudeRef).Integer);
    case E::eiGPSLongitude:
      return CoordText(f.Coord, Value(E::eiGPSLongitudeRef).Integer);
    case E::eiGPSDestLatitude:
      return CoordText(f.Coord, Value(E::eiGPSDestLatitudeRef).Integer);
    case E::eiGPSDestLongitude:
      return CoordText(f.Coord, Value(E::eiGPSDestLongitudeRef).Integer);
    case E::eiGPSAltitude:
      return FormatText(QStringLiteral("%n (m)"), {f.Number});
    case E::eiGPSDateStamp:
      return DateText(f.Number, false);
    case E::eiGPSTimeStamp: {
      int y, mo, d, h, mi, s, ms;
      DecodeDateTime(f.Number, y, mo, d, h, mi, s, ms);
      // Only the clock fields of the decoded value are shown; its date part is ignored.
      return QString::asprintf("%02d:%02d:%02d", h, mi, s);
    }
    case E::eiGPSDOP:
      return FormatNumber(f.Number, 2);
    case E::eiGPSSpeed:
      // The unit comes from the speed ref table, so 'K' or 'k' shows km/h.
      return FormatText(
          QStringLiteral("%n (%s)"),
          {f.Number, EnumItemText(E::eiGPSSpeedRef, Value(E::eiGPSSpeedRef).Integer)});
    case E::eiGPSDestDistance:
      return FormatText(QStringLiteral("%n (%s)"),
                        {f.Number, EnumItemText(E::eiGPSDestDistanceRef,
                                                Value(E::eiGPSDestDistanceRef).Integer)});
    case E::eiGPSTrack:
    case E::eiGPSImgDirection:
    case E::eiGPSDestBearing:
      return FormatText(QStringLiteral("%n (度)"), {f.Number});
    case E::eiImageDescription:
    case E::eiMake:
    case E::eiModel:
    case E::eiSoftware:
    case E::eiArtist:
    case E::eiCopyrightPhotographer:
    case E::eiCopyrightEditor:
    case E::eiUserComment:
    case E::eiSpectralSensitivity:
    case E::eiISOSpeedRatings:
    case E::eiRelatedSoundFile:
    case E::eiDeviceSettingDescription:
    case E::eiImageUniqueID:
    case E::eiGPSSatellites:
    case E::eiGPSMapDatum:
    case E::eiGPSProcessingMethod:
    case E::eiGPSAreaInformation:
      // Text items are returned as stored; GetItemLine later flattens their line breaks.
      return f.Text;
    default:
      // Every remaining item is treated as an enumeration of its Integer. An item with neither a
      // case here nor a table throws, and GetItemText shows that as "Error".
      return EnumItemText(item, f.Integer);
  }
}

}  // namespace marlo::imaging
