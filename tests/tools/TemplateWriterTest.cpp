// The template text form's lists: their elements go after the parameters, in the order the lists
// are given, and each list's word holds its count and where it starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/lib/TemplateWriter.h"

namespace {
namespace templatewritertest_cpp {

constexpr uint32_t kClass = 0x10123;

tools::TemplateKeys Keys() {
    return {{kClass, {{"Steps", 0, true}, {"Volume", 7, false}, {"Lands", 0, true}, {"Extra", 0, true}}}};
}

TEST(TemplateWriterLists, ElementsFollowTheParametersAndTheWordsPointAtThem) {
    const tools::TemplateClasses classes = {{kClass, 4}};
    const tools::TemplateKeys keys = Keys();
    struct Case {
        const char* name;
        std::string body;
        std::vector<uint32_t> values;
    };
    const Case cases[] = {
        {"two lists, placed in the order given",
         "  list Lands 9\n  list Steps 0x10 0x11\n",
         {2u << 16 | 5, 0, 1u << 16 | 4, 0, 9, 0x10, 0x11}},
        {"after raw elements the values give",
         "  values 0 0 0 0 77\n  list Steps 1\n",
         {1u << 16 | 5, 0, 0, 0, 77, 1}},
        {"an empty list is 0, and defaults fill the rest", "  list Steps\n  defaults\n", {0, 7, 0, 0}},
        {"a list beside values", "  values 0 3\n  list Extra 1 2 3\n", {0, 3, 0, 3u << 16 | 4, 1, 2, 3}},
        {"a parameter that is no list", "  list Volume 1\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tools::TemplateRecord> out;
        std::string error;
        const std::string text = "template 1 \"t\" class 0x10123\n  params 4\n" + c.body + "end\n";
        const bool ok = tools::ParseTemplates(text, &out, &error, &classes, &keys);
        if (c.values.empty()) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok) << error;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].values, c.values);
    }
}

}  // namespace templatewritertest_cpp
}  // namespace
