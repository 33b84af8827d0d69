/*
 * Exercises the field storage of OVStoreEntry, which keeps text, int32 and int64 fields apart by
 * kind but packs them into shared memory. The tests change fields in many orders and after each
 * change read back the other fields as well, since a mistake in moving or sharing bytes would show
 * up in a neighbour. Some compare with plain maps, two measure heap use per record, and the last
 * checks that a view of a text stays valid while integers are added. Views handed out by a record
 * point into its buffer, so setting a text may invalidate them.
 */
#include "common/orvium/store/OVStoreEntryTmpl.h"

#include "common/orvium/store/OVItemFields.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/orvium/store/OVSyncableItemFields.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <map>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

using Corvane::OVStoreEntry;

namespace {
// Turns a field list into owned pairs so that it can be compared with ordinary containers. Text
// values are copied into std::string, because a kept view would depend on the record staying
// unchanged; integers pass through as they are.
template<class Fields>
auto pairsOf(const Fields &fields)
{
    // Texts are held as views into the record's buffer.
    using Value = std::conditional_t<std::is_same_v<typename Fields::value_type::second_type, std::string_view>,
                                     std::string, typename Fields::value_type::second_type>;
    std::vector<std::pair<std::string, Value>> pairs;
    for (const auto &field : fields)
        pairs.emplace_back(field.first, Value(field.second));
    return pairs;
}
} // namespace

TEST(OVStoreEntryTmpl, FieldsIterateInNameOrderWhateverTheOrderSet)
{
    OVStoreEntry entry;
    entry.setTextField("path", "p");
    entry.setTextField(std::string("guid"), "g");
    entry.setTextField("Upper", "u");
    entry.setTextField("name", "n1");
    entry.setTextField("a column of some other table", "x");
    // Setting a name again replaces its value in place of adding a second entry: the list below
    // has one name field, holding n2.
    entry.setTextField("name", "n2");
    entry.setInt64Field("size", 5);
    entry.setInt64Field("creation_date", 1);
    entry.setInt64Field("size", 6);
    entry.setInt32Field("status", 1);

    using Texts = std::vector<std::pair<std::string, std::string>>;
    // The order is by bytes, so "Upper" comes before the lower-case names, and the name containing
    // spaces sorts by its first letter like any other.
    EXPECT_EQ(pairsOf(entry.textFields()),
              (Texts{{"Upper", "u"}, {"a column of some other table", "x"}, {"guid", "g"}, {"name", "n2"}, {"path", "p"}}));
    using Int64s = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(pairsOf(entry.int64Fields()), (Int64s{{"creation_date", 1}, {"size", 6}}));
    EXPECT_EQ(entry.int32Fields().size(), 1u);

    // Each kind keeps to its own list.
    EXPECT_FALSE(entry.hasInt32Field("size"));
    // Absent integers read as -1 and absent texts as empty, so a caller who must tell absent from
    // a stored -1 or "" has to ask the has methods or use find.
    EXPECT_EQ(entry.getInt32Field("size"), -1);
    EXPECT_TRUE(entry.hasField("Upper"));
    EXPECT_FALSE(entry.hasField("upper"));
    EXPECT_EQ(entry.getTextField("never set anywhere"), "");
    EXPECT_EQ(entry.getInt64Field(std::string("never set anywhere")), -1);

    const auto &texts = entry.textFields();
    const auto it = texts.find(std::string("guid"));
    ASSERT_NE(it, texts.end());
    EXPECT_EQ(it->second, "g");
    EXPECT_EQ(texts.find("never set anywhere"), texts.end());
}

// Texts share one buffer per record: values overwritten shorter, longer, again and again, or
// emptied read back as last set, beside the others, and records of equal texts compare equal.
TEST(OVStoreEntryTmpl, TextsReadBackAsLastSetWhateverTheirLengths)
{
    const std::string longText(200, 'l');
    // Each row is a series of values for the same field. The long ones make the buffer grow, and
    // the return to a short or empty value checks that no tail of the older text remains.
    const std::vector<std::vector<std::string>> cases = {
        {"short"},
        {"a longer value than the first", "short"},
        {"short", "a longer value than the first"},
        {"", longText, "", longText + "x"},
        {longText, longText + longText, "s", longText, longText + "y", longText + longText + "z"},
    };
    for (const auto &values : cases) {
        OVStoreEntry entry;
        // These two sort before and after "path", so they are the neighbours that a wrong move of
        // bytes would damage.
        entry.setTextField("name", "before");
        entry.setTextField("zeta", "after");
        for (const std::string &value : values) {
            entry.setTextField("path", value);
            EXPECT_EQ(entry.getTextField("path"), value);
        }
        EXPECT_EQ(entry.getTextField("name"), "before");
        EXPECT_EQ(entry.getTextField("zeta"), "after");
        EXPECT_EQ(entry.textFields().size(), 3u);
        // A value of the record itself, copied under another name.
        const std::string_view path = entry.textFields().find("path")->second;
        // The source bytes lie in the buffer being changed. If setting the copy makes that buffer
        // grow, the bytes must be taken over before the old memory goes, or the new field would
        // read freed memory.
        entry.setTextField(Corvane::OVFieldName::intern("copy"), path.data(), path.size());
        EXPECT_EQ(entry.getTextField("copy"), values.back());
        const std::string_view copied = entry.textFields().find("copy")->second;
        // Here the field is set from its own bytes, so source and destination may be the same
        // place. Neither view may be used once this call has run.
        entry.setTextField(Corvane::OVFieldName::intern("copy"), copied.data(), copied.size());
        EXPECT_EQ(entry.getTextField("copy"), values.back());
        entry = OVStoreEntry(entry);
        EXPECT_EQ(entry.getTextField("path"), values.back());
        // An emptied field stays in the record, which is why the record built below has to set
        // copy to "" as well before the two compare equal.
        entry.setTextField("copy", "");

        OVStoreEntry same;
        // The names are set in a different order and without the earlier overwrites, so the
        // buffers may be laid out differently. Equality must depend on names and values alone.
        same.setTextField("zeta", "after");
        same.setTextField("path", values.back());
        same.setTextField("name", "before");
        same.setTextField("copy", "");
        EXPECT_TRUE(same.textFields() == entry.textFields());
        same.setTextField("path", values.back() + "!");
        EXPECT_FALSE(same.textFields() == entry.textFields());
    }
}

// Equal longer texts share their bytes (a synced file's ETags and checksum are one digest): a
// later change of one of them must leave the others as they were, whatever the order.
TEST(OVStoreEntryTmpl, EqualTextsSharedInTheBufferChangeApart)
{
    const std::string digest = "3425e107be6775cd039e068956374f3d";
    const std::string other = "0123456789abcdef0123456789abcdef";
    struct Step
    {
        const char *field;
        std::string value;
    };
    // The steps first make fields equal, then change one of them: the last, the first, or one cut
    // to its own beginning. In the fourth row b becomes equal to a only by a later change, and
    // then a is emptied while b must keep the digest.
    const std::vector<std::vector<Step>> cases = {
        {{"a", digest}, {"b", digest}, {"c", digest}, {"b", "short"}},
        {{"a", digest}, {"b", digest}, {"a", other}},
        {{"a", digest}, {"b", digest}, {"a", digest.substr(0, 10)}},
        {{"a", digest}, {"b", other}, {"b", digest}, {"a", ""}, {"c", digest + digest}},
        {{"a", "seven77"}, {"b", "seven77"}, {"a", "x"}},
        {{"a", digest}, {"b", digest}, {"p", "./rel/path"}, {"p", "/a/much/longer/full/path/of/the/item/rel/path"}},
        // A name set after its path reads from the path's end.
        {{"p", "/r/a/" + digest}, {"n", digest}, {"p", "/r/b"}, {"n", "x"}},
        {{"p", "/r/a/" + digest}, {"n", digest}, {"n", other}, {"p", "/r/a/" + other}},
        {{"p", "/r/a/" + digest}, {"n", digest}, {"m", digest}, {"n", ""}, {"p", ""}},
    };
    for (const auto &steps : cases) {
        OVStoreEntry entry;
        std::map<std::string, std::string> expected;
        for (const Step &step : steps) {
            entry.setTextField(step.field, step.value);
            expected[step.field] = step.value;
            // All fields set so far are checked after each step, because the damage from shared
            // bytes appears in a field other than the one just set.
            for (const auto &field : expected)
                EXPECT_EQ(entry.getTextField(field.first), field.second) << "after setting " << step.field;
            // A copy may pack its bytes anew, so it is compared by value while the original still
            // has shared texts.
            std::unique_ptr<OVStoreEntry> copy(entry.clone());
            EXPECT_TRUE(copy->textFields() == entry.textFields());
        }
    }
}

TEST(OVStoreEntryTmpl, CopiesAreEqualAndIndependent)
{
    OVStoreEntry entry;
    entry.setTextField("guid", "g");
    entry.setInt32Field("id", 3);
    std::unique_ptr<OVStoreEntry> copy(entry.clone());
    copy->setTextField("guid", "h");
    copy->setInt32Field("status", 1);
    EXPECT_EQ(entry.getTextField("guid"), "g");
    EXPECT_FALSE(entry.hasField("status"));
    EXPECT_EQ(copy->getInt32Field("id"), 3);
}

// A cache of hundreds of thousands of files is held in memory at once: a file record as the
// store reads it (every column of the file table) must stay small.
TEST(OVStoreEntryTmpl, FileRecordStaysSmall)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own figures";
#else
    using S = Corvane::OVSyncableItemFields;
    using I = Corvane::OVItemFields;
    const int count = 2000;
    std::vector<std::unique_ptr<Corvane::OVSyncItemInfo>> records;
    // Room for the pointers is taken before the first reading, so growth of the vector is not
    // counted as part of the records.
    records.reserve(count);
    // In glibc, uordblks is the number of heap bytes in use. The difference between two readings
    // therefore includes allocator overhead, which a sum of field sizes would miss.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<Corvane::OVSyncItemInfo>();
        const std::string n = std::to_string(i);
        // Eleven texts, five int32 and five int64 values make up the 21 fields of a record. The
        // name is set before the path here, and the number in the texts keeps most of them
        // different from record to record. The temporary strings are freed at the end of each
        // pass.
        const std::vector<std::pair<const char *, std::string>> texts = {
            {S::luid_field_name, n}, {S::guid_field_name, "guid-" + n}, {S::name_field_name, "photo_" + n + ".jpg"},
            {S::content_type_field_name, "image/jpeg"}, {I::server_url_field_name, ""},
            {S::parent_guid_field_name, "guid-parent"}, {I::remote_item_url_field_name, ""},
            {S::local_item_path_field_name, "/home/someone/Cloud/Pictures/2023/Holidays/photo_" + n + ".jpg"},
            {I::remote_item_etag, "etag-" + n}, {I::local_item_etag, ""},
            {I::checksum, "d41d8cd98f00b204e9800998ecf8427e"}};
        record->setInt32Field(std::string(S::id_field_name), i);
        for (const auto &text : texts)
            record->setTextField(std::string(text.first), text.second);
        for (const char *name : {S::status_field_name, I::num_upload_failures_field_name, I::validation_status,
                                 I::parent_folder_id_field_name})
            record->setInt32Field(std::string(name), 1);
        for (const char *name : {S::size_field_name, S::creation_date_field_name, S::modification_date_name,
                                 S::server_last_update_field_name, S::server_modification_date_field_name})
            record->setInt64Field(std::string(name), 1700000000000LL + i);
        records.push_back(std::move(record));
    }
    const double perRecord = double(mallinfo2().uordblks - before) / count;
    // Maps keyed by copies of the names took some 2.5 KiB here, a string per text some 1 KiB, a
    // container per kind of field some 650 bytes.
    EXPECT_LT(perRecord, 600.0);
#endif
}

// Many server names too long to land here are each held as a record all through a refresh: a
// long name, set after its path as the store reads a record, is held once, in the path.
TEST(OVStoreEntryTmpl, NameAtTheEndOfItsPathIsHeldOnce)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own figures";
#else
    using S = Corvane::OVSyncableItemFields;
    const int count = 2000;
    // Returns the average heap bytes per record for names of about the given length. The reading
    // is taken while the records are still alive; they are released when the lambda returns.
    const auto bytesPerRecord = [count](std::size_t nameSize) {
        std::vector<std::unique_ptr<Corvane::OVSyncItemInfo>> records;
        records.reserve(count);
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < count; ++i) {
            auto record = std::make_unique<Corvane::OVSyncItemInfo>();
            const std::string name = std::to_string(i) + std::string(nameSize, 'n');
            // Adding 1000 keeps the guid at four digits for all 2000 records, so its length does
            // not vary.
            record->setTextField(std::string(S::guid_field_name), std::to_string(1000 + i));
            // The path has to be set before the name: the name can then refer to the end of a text
            // already in the buffer.
            record->setTextField(std::string(S::local_item_path_field_name), "/home/someone/Cloud/" + name);
            record->setTextField(std::string(S::name_field_name), name);
            records.push_back(std::move(record));
        }
        return double(mallinfo2().uordblks - before) / count;
    };
    const std::size_t longer = 300;
    // Subtracting the run with short names cancels the fixed cost of a record and leaves the cost
    // of 300 more characters. Held once they cost about 300 bytes, held twice about 600; the limit
    // of 450 lies between the two.
    const double growth = bytesPerRecord(8 + longer) - bytesPerRecord(8);
    // The path grows by as much; the name again, when held on its own.
    EXPECT_LT(growth, 1.5 * double(longer));
#endif
}

// All three kinds share one block per record: any sequence of changes (new names in any order,
// values longer, shorter, shared, emptied, replaced in place, copies taken between) reads back
// as plain maps of the same changes would.
TEST(OVStoreEntryTmpl, FieldsReadBackAsPlainMapsAfterAnySequenceOfChanges)
{
    const std::string digest = "3425e107be6775cd039e068956374f3d";
    // The values are chosen to overlap: some equal the end of others, some merely contain the
    // digest, and some are long enough to force growth. Random picks from such a list reach shared
    // and partly shared texts often.
    const std::vector<std::string> texts = {"",
                                            "s",
                                            "seven77",
                                            digest,
                                            digest + "x",
                                            "./a/b",
                                            std::string(300, 'p'),
                                            "/home/someone/Cloud/a/b",
                                            "./" + digest,
                                            "./a/" + std::string(300, 'p'),
                                            "/home/someone/Cloud/a/" + std::string(300, 'p'),
                                            "x" + digest + "x"};
    const std::vector<std::string> names = {"local_item_path", "guid", "name", "zeta", "a", "checksum",
                                            "remote_item_etag", "another column"};
    // The fixed seed makes each run take the same steps, so the round and step printed on a
    // failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        OVStoreEntry entry;
        // Every third round starts with reserved space, at times zero or too little. Reserving may
        // affect memory but must not change what is read back.
        if (round % 3 == 0)
            entry.reserveFields(random() % 12, random() % 6, random() % 6, random() % 400);
        std::map<std::string, std::string> textModel;
        std::map<std::string, int32_t> int32Model;
        std::map<std::string, int64_t> int64Model;
        for (int step = 0; step < 40; ++step) {
            const std::string &name = names[random() % names.size()];
            // Two of the six outcomes set a text and a third replaces one, so half of the steps
            // work on the text bytes.
            switch (random() % 6) {
            case 0:
            case 1: {
                const std::string &value = texts[random() % texts.size()];
                entry.setTextField(name, value);
                textModel[name] = value;
                break;
            }
            case 2: {
                const std::string &value = texts[random() % texts.size()];
                // replaceTextField may store the value differently, but the model treats it just
                // like setTextField: the visible result has to be the same.
                entry.replaceTextField(name, value);
                textModel[name] = value;
                break;
            }
            case 3: {
                // The conversion from an unsigned 32-bit number also yields negative values.
                const int32_t value = int32_t(random());
                entry.setInt32Field(name, value);
                int32Model[name] = value;
                break;
            }
            case 4: {
                // Shifting by 20 bits gives values up to just under 2^52, so a value cut to 32
                // bits anywhere would be noticed.
                const int64_t value = int64_t(random()) << 20;
                entry.setInt64Field(name, value);
                int64Model[name] = value;
                break;
            }
            case 5:
                // Assigning a fresh copy replaces the record's memory in the middle of the
                // sequence, so later steps start from a copied layout.
                entry = OVStoreEntry(entry);
                break;
            }
            using Texts = std::vector<std::pair<std::string, std::string>>;
            // std::map orders its string keys by bytes, as the field lists do, so contents and
            // order are checked together.
            ASSERT_EQ(pairsOf(entry.textFields()), Texts(textModel.begin(), textModel.end()))
                << "round " << round << " step " << step;
            using Int32s = std::vector<std::pair<std::string, int32_t>>;
            ASSERT_EQ(pairsOf(entry.int32Fields()), Int32s(int32Model.begin(), int32Model.end()));
            using Int64s = std::vector<std::pair<std::string, int64_t>>;
            ASSERT_EQ(pairsOf(entry.int64Fields()), Int64s(int64Model.begin(), int64Model.end()));
            // One name may hold a text, an int32 and an int64 at the same time. Asking for all
            // names in all kinds shows that no kind answers for another.
            for (const std::string &other : names) {
                ASSERT_EQ(entry.hasTextField(other), textModel.count(other) == 1);
                ASSERT_EQ(entry.getInt32Field(other), int32Model.count(other) ? int32Model[other] : -1);
                ASSERT_EQ(entry.getInt64Field(other), int64Model.count(other) ? int64Model[other] : -1);
            }
            const std::unique_ptr<OVStoreEntry> copy(entry.clone());
            ASSERT_TRUE(copy->textFields() == entry.textFields());
            ASSERT_TRUE(copy->int32Fields() == entry.int32Fields());
            ASSERT_TRUE(copy->int64Fields() == entry.int64Fields());
        }
    }
}

// Lists of cache items key each item by a view of its record's path: integers set or added, new
// names among them, must leave the texts where they are.
TEST(OVStoreEntryTmpl, TextsStayPutWhileIntegersChange)
{
    OVStoreEntry entry;
    // The reservation is small on purpose of the check: the loop adds 80 new integer names, far
    // beyond it, so the integer part has to grow while the texts are in place.
    entry.reserveFields(2, 1, 1, 64);
    entry.setTextField("guid", "3425e107be6775cd039e068956374f3d");
    entry.setTextField("local_item_path", "/home/someone/Cloud/Pictures/photo.jpg");
    entry.setInt32Field("status", 1);
    // The view is taken after the last text is set, since the promise covers integer changes and
    // not further texts.
    const std::string_view path = entry.getTextView(Corvane::OVFieldName::intern("local_item_path"));
    for (int i = 0; i < 40; ++i) {
        entry.setInt32Field("int32 column " + std::to_string(i), i);
        entry.setInt64Field("int64 column " + std::to_string(i), i);
        // This sets an existing field again, so overwriting is mixed with adding new names.
        entry.setInt32Field("status", i);
    }
    const std::string_view after = entry.getTextView(Corvane::OVFieldName::intern("local_item_path"));
    // The addresses are compared because equal contents would not reveal a move: a fresh view
    // reads correctly even after the bytes went elsewhere, while the earlier view would dangle.
    EXPECT_EQ(after.data(), path.data());
    EXPECT_EQ(after, "/home/someone/Cloud/Pictures/photo.jpg");
    EXPECT_EQ(entry.getInt64Field("int64 column 39"), 39);
}
