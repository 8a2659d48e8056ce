// The page texts of the opening and the ending, stored as Shift-JIS like the engine's other
// text files. A line beginning with "*" ends a page.
#include <text_convert.h>

#include "assets.h"

namespace datagen {

namespace {

const char* const kOpening =
    "かつてこの地には、静かな町があった。\n"
    "ある夜、正体のわからない兵士たちが現れ、\n"
    "町はたちまち彼らの拠点になった。\n"
    "*\n"
    "ひとりの少女が、銃を手に立ち上がる。\n"
    "残された弾は多くない。\n"
    "落ちている銃を拾い、兵士の動きに気を配れ。\n"
    "*\n"
    "作戦が成功する見込みは 10% にも満たない。\n"
    "それでも、行くしかない。\n"
    "*\n";

const char* const kEnding =
    "最後の兵士が倒れ、町に朝が来た。\n"
    "人々はひとり、またひとりと家へ戻っていく。\n"
    "*\n"
    "少女は銃を置き、静かに空を見上げた。\n"
    "町の灯りは 100% 戻ったわけではない。\n"
    "けれど、もう夜を恐れることはない。\n"
    "*\n"
    "おわり\n"
    "遊んでくれてありがとう。\n"
    "*\n";

}  // namespace

bool WriteTexts(const std::string& game) {
  bool ok = WriteText(game + "/opening.txt", Utf8_ToSjis(kOpening));
  ok = WriteText(game + "/ending.txt", Utf8_ToSjis(kEnding)) && ok;
  return ok;
}

}  // namespace datagen
