// The JSON tree on any text: a parse never reads past the text nor crashes; the plain and the
// block parse agree; what a tree prints is JSON that reads back as a tree of the same shape and
// integers, and prints the same once more (numbers print in a fixed form, so the second print is
// the one that must hold still).

#include "FuzzSupport.h"

#include "common/base/cJSON.h"

#include <cstring>
#include <string>

namespace {

std::string printed(const cJSON *tree, bool formatted)
{
    char *text = formatted ? cJSON_Print(tree) : cJSON_PrintUnformatted(tree);
    fuzz::check(text != nullptr, "a parsed tree prints");
    std::string result(text);
    cJSON_free(text);
    return result;
}

void sameShape(const cJSON *a, const cJSON *b)
{
    for (; a || b; a = a->next, b = b->next) {
        fuzz::check(a && b, "as many siblings");
        fuzz::check((a->type & 0xFF) == (b->type & 0xFF), "same types");
        fuzz::check((a->key == nullptr) == (b->key == nullptr), "keys where they were");
        if ((a->type & 0xFF) == cJSON_Int)
            fuzz::check(a->intValue == b->intValue, "same integers");
        if ((a->type & 0xFF) == cJSON_Float)
            fuzz::check(a->floatValue == a->floatValue && b->floatValue == b->floatValue, "no NaN");
        sameShape(a->child, b->child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzz::prepareProcess(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char *>(data), size);

    cJSON *tree = cJSON_Parse(text.c_str());
    cJSON_Blocks *blocks = nullptr;
    cJSON *inBlocks = cJSON_ParseInBlocks(text.c_str(), &blocks);
    fuzz::check((tree == nullptr) == (inBlocks == nullptr), "both parses agree");
    if (!tree)
        return 0;

    const std::string compact = printed(tree, false);
    fuzz::check(compact == printed(inBlocks, false), "both trees print alike");
    cJSON_FreeBlocks(blocks);

    for (const bool formatted : {false, true}) {
        const std::string first = formatted ? printed(tree, true) : compact;
        cJSON *again = cJSON_Parse(first.c_str());
        fuzz::check(again != nullptr, "what the tree prints reads back");
        sameShape(tree, again);
        const std::string second = printed(again, formatted);
        cJSON *third = cJSON_Parse(second.c_str());
        fuzz::check(third != nullptr, "the second print reads back");
        fuzz::check(printed(third, formatted) == second, "the second print holds still");
        cJSON_Delete(third);
        cJSON_Delete(again);
    }
    cJSON_Delete(tree);
    return 0;
}
