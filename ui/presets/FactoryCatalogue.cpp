/*
 * Holds the texts and grouping of the built-in presets and turns them into the string structures
 * the UI shows. The build walks the category table, takes each number there as a position in the
 * preset table, and passes the texts through the two make functions, which decode them. The
 * localized functions later pick one language out of such a structure, all by way of
 * localizedText. The two tables are joined by number alone, so a change to the order or count of
 * the presets has to be carried through both.
 */
#include "ui/presets/FactoryCatalogue.h"

#include <array>
#include <vector>

namespace tg::ui
{
namespace
{
// The tables hold raw UTF-8 bytes, so they are decoded explicitly instead of through
// juce::String's plain char constructor, which is meant for ASCII. Null becomes an empty string,
// which localizedText takes as a missing translation.
juce::String fromUtf8(const char* text) { return text != nullptr ? juce::String::fromUTF8(text) : juce::String(); }

// Plain pointers to string literals keep this type usable in a constexpr table; the literals last
// as long as the program, so nothing here owns or frees memory.
struct PresetText
{
    // Must equal the row's position in the table. The build finds a row by position but hands on
    // this value: category entry 12 reads the thirteenth row, whose index 12 then gives the id
    // "tg-factory-12". A row inserted in the middle shifts those after it, and the categories
    // would then show the wrong texts.
    int index;
    const char* nameEn;
    const char* nameZh;
    const char* nameJa;
    // Text for display. Numbers in it, such as a velocity of 115 or a 65 ms sweep, set nothing
    // here, so a change to a preset's sound does not update them.
    const char* descriptionEn;
    const char* descriptionZh;
    const char* descriptionJa;
};

// The presets by factory index; a paragraph break is two line feeds.
constexpr std::array<PresetText, 19> presetTexts = { {
    { 0, "S / Clean Steel", "S / 清亮钢弦", "S / クリーンスチール",
      "A clear, balanced single-coil starting point. Six-string allocation preserves ringing arpeggios, while short "
      "note overlaps can trigger hammer-ons and pull-offs.\n\nKeep the direct tone or shape it with the optional "
      "effects and cabinet.",
      "清晰均衡的单线圈起点。六弦分配保留琶音余韵，短暂重叠的音符可触发击弦与勾弦。\n\n可保留直接输出的音色，也可使用效"
      "果器与箱体塑形。",
      "明瞭でバランスの取れたシングルコイル。6 "
      "弦の割り当てでアルペジオの響きを保ち、短いノートの重なりでハンマリングとプリングを表現します。\n\nダイレクトな音"
      "色を使うほか、エフェクトやキャビネットで調整できます。" },
    { 1, "S / Soft Fingers", "S / 柔和指拨", "S / ソフトフィンガー",
      "A warmer single-coil tone with a softer attack and a plucking position farther from the bridge. Suits gentle "
      "picked melodies and open arpeggios.",
      "较温暖的单线圈音色，起音更柔和，拨弦位置更远离琴桥。适合轻柔旋律与开放的琶音。",
      "柔らかなアタックの温かいシングルコイル。ブリッジから離れた位置で弾く、穏やかなメロディーやアルペジオ向けの音色で"
      "す。" },
    { 2, "T / Bridge Pick", "T / 琴桥拨弦", "T / ブリッジピック",
      "A bright bridge-pickup sound with a close-to-bridge plucking point. The sharper attack brings out upper "
      "partials and rhythmic detail.",
      "明亮的琴桥拾音器音色，拨弦点靠近琴桥。鲜明的起音凸显高频泛音与节奏细节。",
      "ブリッジ寄りで弾く明るいブリッジピックアップの音色。鋭いアタックが高次倍音とリズムの細部を引き出します。" },
    { 3, "LP / Bridge Dynamics", "LP / 琴桥动态", "LP / ブリッジ・ダイナミクス",
      "Bridge humbucker picking with a gentle touch, stronger attacks and ordinary hard-pick fret contact. Automatic "
      "Slap/Pop is off.",
      "琴桥双线圈拨弦，保留轻弹、重弹与极重弹的音头、张力变化及碰品细节。自动 Slap/Pop 关闭。",
      "ブリッジ・ハムバッカーでの弱いピッキングから強いアタック、通常奏法のフレット接触まで。自動 Slap/Pop "
      "はオフです。" },
    { 4, "Palm Muted", "手掌制音", "パームミュート",
      "Short, damped notes with pronounced muting contact. Automatic legato is disabled so every note keeps its picked "
      "articulation.",
      "短促、受阻尼的音符，带有更明显的制音接触细节。关闭自动连奏，使每个音符保持独立拨弦。",
      "ミュートの接触音を伴う短い減衰音。自動レガートを無効にし、各ノートのピッキングを保ちます。" },
    { 5, "Free / Layered Strings", "自由 / 层叠琴弦", "自由 / レイヤードストリングス",
      "Free polyphony, a long release and wider variation create layered string textures. This creative mode allows "
      "more voices than the active physical strings.",
      "自由复音、长释音与较大的细微变化形成层叠琴弦质感。此创作模式允许超出当前实体琴弦数量的同时发声。",
      "自由なポリフォニー、長いリリース、広めのばらつきで弦の響きを重ねます。使用中の物理弦数を超える同時発音を使う制作"
      "向けモードです。" },
    { 6, "P / Fingered Bass", "P / 指弹贝斯", "P / フィンガーベース",
      "A single split-coil pickup and a soft finger release, adjusted against the supplied P-bass recordings. The "
      "second partial retains a natural long decay.",
      "单个分体拾音器与柔和的手指脱弦，参照提供的 P 贝斯录音校准，第二泛音保留较长余韵。",
      "提供された P "
      "ベース録音を参考に調整した、単一スプリットコイルと柔らかな指の離弦。第2倍音が長く余韻を保ちます。" },
    { 7, "J / Bridge Fingers", "J / 琴桥指弹", "J / ブリッジ・フィンガー",
      "A J-style bass using only the bridge pickup, adjusted against the supplied bridge-only reference. Use the held "
      "Pop technique key for a pulled-string attack.",
      "只开启琴桥拾音器，参照提供的 J 贝斯录音调整。按住 Pop 技法键可演奏勾弦音头。",
      "提供された録音を参考に調整したブリッジ・ピックアップのみの J スタイル。Pop "
      "キーを押しながらノートを弾くと、弦を引き離す奏法になります。" },
    { 8, "MM / Slap & Pop", "MM / 击弦与勾弦", "MM / スラップ＆ポップ",
      "An MM-style bass prepared for slap and pop articulations. Use the Performance page to select velocity "
      "thresholds or split-key control.",
      "面向击弦与勾弦技法的 MM 风格贝斯。可在演奏页选择力度阈值或键区控制。",
      "スラップとポップ向けの MM スタイル。演奏ページでベロシティのしきい値またはキー分割を選べます。" },
    { 9, "MM / Five String", "MM / 五弦贝斯", "MM / 5 弦ベース",
      "A five-string MM-style bass with a low B string. Physical string allocation retains each string's ringing notes "
      "and fret positions.",
      "带有低 B 弦的五弦 MM 风格贝斯。实体选弦分配保留各弦的余韵与品位。",
      "低い B 弦を持つ 5 弦の MM スタイル。物理弦の割り当てで各弦の響きとフレット位置を保ちます。" },
    { 10, "Short Scale / Muted Bass", "短弦长 / 闷音贝斯", "ショートスケール / ミュートベース",
      "A shorter-scale bass with damped, compact notes. String length changes tension and stiffness; muting shapes the "
      "final decay.",
      "短弦长贝斯，音符紧凑且带有制音。弦长改变张力与刚度，制音塑造最终衰减。",
      "短いスケールとミュートによるコンパクトなベース音。弦長が張力と剛性を変え、ミュートで減衰を整えます。" },
    { 11, "Baritone / Clean", "上低音 / 清音", "バリトン / クリーン",
      "A clean baritone guitar tuned a fourth below standard guitar. A longer scale and heavier gauges retain clarity "
      "in the lower range.",
      "低于标准调弦纯四度的上低音清音音色。较长的弦长与较粗的弦径保留低音域的清晰度。",
      "標準ギターより完全4度低いクリーンなバリトン。長いスケールと太い弦で低域の明瞭さを保ちます。" },
    { 12, "S / Middle Pickup", "S / 中间拾音器", "S / ミドル・ピックアップ",
      "A single middle pickup, with ordinary picking dynamics. Automatic Slap/Pop is off.",
      "单独开启中间拾音器，保留普通拨弦的力度动态。自动 Slap/Pop 关闭。",
      "ミドル・ピックアップのみを使う通常のピッキング。自動 Slap/Pop はオフです。" },
    { 13, "J / Dual Pickup Dynamics", "J / 双拾音器动态", "J / デュアル・ピックアップ",
      "Both J-style pickups. Normal velocity gives fingered notes; velocity 115 and above gives Pop. The automatic "
      "Slap interval is disabled.",
      "同时开启两个 J 风格拾音器。普通力度为拨弦，力度达到 115 后为 Pop／勾弦；此预设关闭自动 Slap 区间。",
      "2基の J スタイル・ピックアップ。通常は指弾き、ベロシティ115以上でポップ奏法。自動スラップ区間は無効です。" },
    { 14, "Bass / Bright Slap & Pop", "低音 / 明亮击弦与勾弦", "ベース / ブライト・スラップ＆ポップ",
      "A defined struck or pulled attack with a bright, sustained string tail. Slap starts at velocity 90; Pop starts "
      "at 115.",
      "清晰的击弦与勾弦音头，配合明亮且持续的琴弦余韵。力度 90 起为 Slap，115 起为 Pop。",
      "明瞭なアタックと明るく持続する弦の余韻。ベロシティ90からスラップ、115からポップ。" },
    { 15, "Bass / Vintage Slap & Pop", "低音 / Vintage 击弦与勾弦", "ベース / ヴィンテージ・スラップ＆ポップ",
      "A defined impact with aged-string harmonic decay, 34-inch scale and bridge single coil. Slap starts at 90; Pop "
      "starts at 115.",
      "清晰的碰弦音头与旧弦式泛音衰减，34 英寸弦长、琴桥单线圈。力度 90 起为 Slap，115 起为 Pop。",
      "明瞭なアタックと古い弦の倍音減衰。34インチ、ブリッジ・シングルコイル。90からスラップ、115からポップ。" },
    { 16, "S / Open Strums", "S / 开放和弦扫弦", "S / オープン・ストラム",
      "Hold chord notes; G6 sweeps down and F6 sweeps up. Stronger strokes travel faster while the strings retain "
      "their vibration.",
      "按住和弦音，G6 下扫、F6 上扫。重扫更快，重复扫弦保留原有余振。",
      "和音を押さえ、G6でダウン、F6でアップ。強いストロークは速く、弦の余韻を保ちます。" },
    { 17, "LP / Warm Rhythm", "LP / 温暖节奏扫弦", "LP / ウォーム・リズム",
      "Humbuckers, a gentler top end and a relaxed 65 ms sweep, with velocity-controlled speed.",
      "双线圈、柔和高频与 65 ms 扫弦时间，力度控制扫弦速度。",
      "ハムバッカー、柔らかな高域、65msのストラム。強弱で速度が変わります。" },
    { 18, "Baritone / Wide Strums", "上低音 / 宽幅扫弦", "バリトン / ワイド・ストラム",
      "A 27-inch baritone with a broad 90 ms sweep and pronounced velocity response.",
      "27 英寸上低音吉他，90 ms 宽幅扫弦，明显的力度速度响应。",
      "27インチのバリトン、90msの広いストラムと強弱に応じた速度。" },
} };

// One heading and the presets listed under it. The vector lets the lists differ in length, but it
// also keeps the table from being constexpr like the preset table.
struct CategoryText
{
    const char* nameEn;
    const char* nameZh;
    const char* nameJa;
    // Each number must be from 0 to 18, because it subscripts the preset table without a check. A
    // preset missing from every list would not reach the catalogue, and one listed twice would
    // appear twice with the same id.
    std::vector<int> presets; // factory indices in display order
};

// The lists hold 3, 1, 1, 2, 3, 8 and 1 numbers, 19 in all, with each of 0 to 18 present once. The
// vectors are filled during static initialization, so the catalogue must not be built from another
// source file's static initializer, which may run earlier. The array size is written out: raising
// it without adding a row would give a category with empty names and no presets.
const std::array<CategoryText, 7> categoryTexts = { {
    { "S / Single coil", "S / 单线圈", "S / シングルコイル", { 0, 1, 12 } },
    { "T / Bridge", "T / 琴桥", "T / ブリッジ", { 2 } },
    { "LP / Humbucker", "LP / 双线圈", "LP / ハムバッカー", { 3 } },
    { "Performance", "演奏", "パフォーマンス", { 4, 5 } },
    { "Strumming", "扫弦", "ストラム", { 16, 17, 18 } },
    { "Bass", "低音", "ベース", { 6, 7, 8, 9, 10, 13, 14, 15 } },
    { "Baritone", "上低音", "バリトン", { 11 } },
} };
} // namespace

FactoryPresetInfo makeFactoryPresetInfo(int index, const char* nameEn, const char* nameZh, const char* nameJa,
                                        const char* descriptionEn, const char* descriptionZh, const char* descriptionJa)
{
    // The braces fill the structure by position, in the order its fields are declared, where the
    // Japanese name comes after the English and Chinese descriptions. That differs from the
    // parameter order, and since all six texts have one type, a swap would compile and show the
    // wrong text.
    return { index,
             fromUtf8(nameEn),
             fromUtf8(nameZh),
             fromUtf8(descriptionEn),
             fromUtf8(descriptionZh),
             fromUtf8(nameJa),
             fromUtf8(descriptionJa),
             "tg-factory-" + juce::String(index) };
}

FactoryCategory makeFactoryCategory(const char* nameEn, const char* nameZh, const char* nameJa,
                                    std::vector<FactoryPresetInfo> presets)
{
    // The list arrives by value and is moved on, so a caller that moves its vector in pays for no
    // copy of the strings. The Japanese name goes last here, after the presets, to match the
    // declaration.
    return { fromUtf8(nameEn), fromUtf8(nameZh), std::move(presets), fromUtf8(nameJa) };
}

// The first category lists 0, 1 and 12, so its third preset is index 12, while index 2 opens the
// second category. A position in the result therefore cannot stand in for a factory index; use the
// preset's own index field.
std::vector<FactoryCategory> buildFactoryCatalogue()
{
    std::vector<FactoryCategory> catalogue;
    catalogue.reserve(categoryTexts.size());
    for (const auto& category : categoryTexts)
    {
        // Declared inside the loop so that every category starts with an empty list; the previous
        // one has been moved away.
        std::vector<FactoryPresetInfo> presets;
        for (const int index : category.presets)
        {
            // std::array's subscript checks no range, and the cast would turn a negative number
            // into a huge one, so correct category lists are the sole guard.
            const auto& p = presetTexts[static_cast<size_t>(index)];
            presets.push_back(makeFactoryPresetInfo(p.index, p.nameEn, p.nameZh, p.nameJa, p.descriptionEn,
                                                    p.descriptionZh, p.descriptionJa));
        }
        catalogue.push_back(makeFactoryCategory(category.nameEn, category.nameZh, category.nameJa, std::move(presets)));
    }
    return catalogue;
}

// The three texts share one type, so the order English, Chinese, Japanese matters at every call.
juce::String localizedText(UiLanguage language, const juce::String& english, const juce::String& chinese,
                           const juce::String& japanese)
{
    // An empty Japanese text fails this test, and the next one fails on the language, so the
    // reader gets English and not Chinese. An empty English text is returned as it is, with
    // nothing further to fall back on.
    if (language == UiLanguage::Japanese && japanese.isNotEmpty())
        return japanese;
    if (language == UiLanguage::SimplifiedChinese && chinese.isNotEmpty())
        return chinese;
    return english;
}

juce::String localizedName(const FactoryPresetInfo& preset, UiLanguage language)
{
    return localizedText(language, preset.nameEn, preset.nameZh, preset.nameJa);
}

// The name and the description fall back separately: a preset with a Japanese name but no Japanese
// description shows that name above the English description.
juce::String localizedDescription(const FactoryPresetInfo& preset, UiLanguage language)
{
    return localizedText(language, preset.descriptionEn, preset.descriptionZh, preset.descriptionJa);
}

juce::String localizedName(const FactoryCategory& category, UiLanguage language)
{
    return localizedText(language, category.nameEn, category.nameZh, category.nameJa);
}
} // namespace tg::ui
