#include "settings/option_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using S = ST_Print_Setting;

// The longest StatusWait and the most FeedDist steps and DrawerPulse
// milliseconds the filter uses; a larger value is held to them.
constexpr int kStatusWaitLongest = 86400;
constexpr int kFeedStepsMost = 100;
constexpr int kFeedStepMm = 3;
constexpr int kDrawerPulseLongestMs = 510;
constexpr int kPaperTypeCodes = 256;

std::string format(const char* pattern, int a, int b = 0) {
  char text[128] = {0};
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

const PpdChoice* choiceOf(const ReceiptOption& option, int value) {
  for (int i = 0; i < option.choiceCount; ++i) {
    if (option.choices[i].value == value) return &option.choices[i];
  }
  return nullptr;
}

// Options whose choices are samples of a range the filter takes whole: any
// number up to the largest is what it says, and a larger one is held to it.
struct RangeRule {
  std::int32_t S::*field;
  int largest;
  std::string (*effect)(int n);  // n within 0 .. largest
};

const RangeRule kRangeRules[] = {
    {&S::FeedDist, kFeedStepsMost,
     [](int n) { return format("%d steps of 3 mm, %d mm", n, n * kFeedStepMm); }},
    {&S::drawerPulse, kDrawerPulseLongestMs,
     [](int n) { return n == 0 ? std::string("the command set's own drawer pulse") : format("a drawer pulse of %d ms", n); }},
    {&S::statusWait, kStatusWaitLongest,
     [](int n) {
       return n == 0 ? std::string("no limit on the wait for paper or a closed cover")
                     : format("a wait for paper or a closed cover of at most %d seconds", n);
     }},
    {&S::paperType, kPaperTypeCodes,
     [](int n) { return n == 0 ? std::string("no paper type command") : format("paper type code %d", n - 1); }},
};

const RangeRule* rangeRuleOf(const ReceiptOption& option) {
  for (const RangeRule& rule : kRangeRules) {
    if (rule.field == option.field) return &rule;
  }
  return nullptr;
}

// The choice a number that is none of them prints as, as the engine reads
// the field; -1 when it prints as none of them.
int choiceItPrintsAs(const ReceiptOption& option, int n) {
  if (choiceOf(option, n)) return n;
  if (option.field == &S::blankSpace) return 1;       // any other value trims the end
  if (option.field == &S::imageAlgorithm) return 1;   // an unknown method is the first diffusion
  if (option.field == &S::drawerPin) return 2;        // only 5 picks the second drawer
  if (option.field == &S::printDensity) return -1;    // no density command at all
  // The others act on their choices and do nothing for any other value: their first choice.
  return option.choices[0].value;
}

std::string choiceText(const ReceiptOption& option, int value) { return format("%d: ", value) + choiceOf(option, value)->text; }

std::string choiceList(const ReceiptOption& option) {
  std::string list;
  for (int i = 0; i < option.choiceCount; ++i) {
    if (i) list += ", ";
    list += format("%d ", option.choices[i].value) + option.choices[i].text;
  }
  return list;
}

}  // namespace

std::string optionValueWarning(const ReceiptOption& option, const char* value, int number) {
  bool plainNumber = std::strspn(value, "0123456789") == std::strlen(value);
  std::string head = std::string(option.ppdKeyword) + "=" + printableValue(value);
  if (const RangeRule* rule = rangeRuleOf(option)) {
    int taken = std::min(number, rule->largest);
    if (number > rule->largest)
      return head + format(" is more than %d, the most it takes; it is taken as %d, ", rule->largest, rule->largest) +
             rule->effect(taken);
    return plainNumber ? "" : head + " is " + rule->effect(taken);
  }
  int printsAs = choiceItPrintsAs(option, number);
  if (printsAs == number) return plainNumber ? "" : head + " is " + choiceText(option, number);
  return head + " is not one of its choices (" + choiceList(option) + "); the job is printed " +
         (printsAs < 0 ? std::string("without its command") : "as with " + choiceText(option, printsAs));
}

std::string printableValue(const char* value) {
  constexpr std::size_t kShown = 40;
  std::string shown;
  for (const char* p = value; *p && shown.size() < kShown; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    shown.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  }
  if (std::strlen(value) > kShown) shown += "...";
  return shown;
}
