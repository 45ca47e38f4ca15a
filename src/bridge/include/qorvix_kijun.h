/* The album application's numbers of the electronic-delivery standards and their names, as
   both the program and the bridge library show them. Shared data of the bridge's interface. */
#ifndef QORVIX_KIJUN_H
#define QORVIX_KIJUN_H

#include <stdint.h>

typedef struct {
  int32_t Number;
  const char* Name; /* UTF-8 */
} TQorvixKijunEntry;

static const TQorvixKijunEntry QorvixKijunTable[] = {
    {4, "国交省 営繕 H14.11"},
    {9, "一般土木工事"},
    {15, "農水省 設計 機械 H19.4"},
    {16, "国交省 設計 一般土木 H20.5"},
    {17, "国交省 設計 電気 H22.9"},
    {18, "国交省 設計 機械 H24.12"},
    {25, "国交省 工事 一般土木 H20.5"},
    {26, "国交省 工事 一般土木 H22.9"},
    {27, "国交省 工事 電気 H22.9"},
    {28, "国交省 営繕 H24"},
    {29, "国交省 工事 機械 H24.12"},
    {31, "国交省 営繕 H28"},
    {62, "農水省 工事 機械 H19.4"},
    {70, "農水省 設計 土木 H17.4"},
    {71, "農水省 設計 電気 H17.4"},
    {73, "農水省 工事 土木 H17.4"},
    {74, "農水省 工事 電気 H17.4"},
    {76, "一般建築工事"},
    {80, "農水省 設計 土木 H23.3"},
    {81, "農水省 工事 土木 H23.3"},
    {82, "農水省 設計 電気 H25.3"},
    {83, "農水省 設計 機械 H26.3"},
    {90, "NEXCO H24.7"},
    {301, "首都高 設計 土木 H23.3"},
    {302, "首都高 設計 電気 H23.3"},
    {303, "首都高 設計 機械 H23.3"},
    {304, "首都高 工事 土木 H23.3"},
    {305, "首都高 工事 電気 H23.3"},
    {306, "首都高 工事 機械 H23.3"},
    {511, "国交省 設計 一般土木 H28.3"},
    {521, "国交省 設計 電気 H28.3"},
    {531, "国交省 設計 機械 H28.3"},
    {561, "国交省 工事 一般土木 H28.3"},
    {571, "国交省 工事 電気 H28.3"},
    {581, "国交省 工事 機械 H28.3"},
    {801, "NEXCO H28.7"},
    {802, "NEXCO H29.7"},
};

#endif
