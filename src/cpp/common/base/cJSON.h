#pragma once

// The JSON tree every REST codec reads and writes. The function names follow the familiar cJSON
// interface, but numbers are kept apart: integers are exact signed 64-bit values (type cJSON_Int)
// and only numbers with a fraction or an exponent become doubles (type cJSON_Float). An integer
// beyond 64 bits or a number beyond a double's range fails the parse. A string keeps U+0000 as
// the bytes C0 80 and a lone surrogate as its three bytes, neither valid UTF-8, and prints both
// back as escapes; control bytes print as escapes too.
//
// Ownership: a parsed or created tree belongs to the caller until it is added to a container.
// Printed texts come from cJSON_malloc; release them with cJSON_free.

#include <cstddef>
#include <cstdint>

// Type codes, in the low eight bits of cJSON::type.
enum : int {
    cJSON_False = 0,
    cJSON_True = 1,
    cJSON_NULL = 2,
    cJSON_Int = 3,    // intValue holds the number, floatValue stays 0
    cJSON_String = 4,
    cJSON_Array = 5,
    cJSON_Object = 6,
    cJSON_Float = 7,  // floatValue holds the number, intValue stays 0
};

// Set on nodes made by the reference operations: they share child and textValue of the original.
constexpr int cJSON_IsReference = 256;

// Deepest nesting of arrays and objects that cJSON_Parse accepts; deeper input is a syntax error.
constexpr int cJSON_MaxNestingDepth = 1000;

struct cJSON {
    cJSON *next;
    cJSON *previous;
    cJSON *child;
    int type;
    char *textValue;
    int64_t intValue;
    double floatValue;
    char *key;
};

struct cJSON_Hooks {
    void *(*malloc_fn)(size_t size);
    void (*free_fn)(void *pointer);
};

// The allocation routines of every node, text and printed buffer (the system's malloc and free
// unless cJSON_InitHooks replaced them).
extern void *(*cJSON_malloc)(size_t size);
extern void (*cJSON_free)(void *pointer);

void cJSON_InitHooks(cJSON_Hooks *hooks);

cJSON *cJSON_Parse(const char *text);
// A tree whose nodes and texts all live in blocks of their own, made and freed as a whole: far
// fewer allocations for a large answer that is only read. Free it with cJSON_FreeBlocks (never
// cJSON_Delete), and detach, delete or add none of its nodes. Null on a parse failure.
struct cJSON_Blocks;
cJSON *cJSON_ParseInBlocks(const char *text, cJSON_Blocks **blocks);
void cJSON_FreeBlocks(cJSON_Blocks *blocks);
char *cJSON_Print(const cJSON *item);
char *cJSON_PrintUnformatted(const cJSON *item);
void cJSON_Delete(cJSON *item);

int cJSON_GetArraySize(const cJSON *container);
cJSON *cJSON_GetArrayItem(const cJSON *container, int index);
cJSON *cJSON_GetObjectItem(const cJSON *object, const char *name);
int cJSON_strcasecmp(const char *first, const char *second);

void cJSON_AddItemToArray(cJSON *container, cJSON *item);
void cJSON_AddItemToObject(cJSON *object, const char *name, cJSON *item);
void cJSON_AddItemReferenceToArray(cJSON *container, cJSON *item);
void cJSON_AddItemReferenceToObject(cJSON *object, const char *name, cJSON *item);

cJSON *cJSON_DetachItemFromArray(cJSON *container, int index);
void cJSON_DeleteItemFromArray(cJSON *container, int index);
cJSON *cJSON_DetachItemFromObject(cJSON *object, const char *name);
void cJSON_DeleteItemFromObject(cJSON *object, const char *name);
void cJSON_ReplaceItemInArray(cJSON *container, int index, cJSON *newItem);
void cJSON_ReplaceItemInObject(cJSON *object, const char *name, cJSON *newItem);

cJSON *cJSON_CreateNull();
cJSON *cJSON_CreateTrue();
cJSON *cJSON_CreateFalse();
cJSON *cJSON_CreateBool(int value);
cJSON *cJSON_CreateInt(int64_t value);
cJSON *cJSON_CreateFloat(double value);
cJSON *cJSON_CreateString(const char *text);
cJSON *cJSON_CreateArray();
cJSON *cJSON_CreateObject();

cJSON *cJSON_CreateIntArray(const int64_t *numbers, int count);
cJSON *cJSON_CreateFloatArray(const float *numbers, int count);
cJSON *cJSON_CreateDoubleArray(const double *numbers, int count);
cJSON *cJSON_CreateStringArray(const char *const *texts, int count);
