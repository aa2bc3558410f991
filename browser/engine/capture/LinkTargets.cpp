#include "LinkTargets.h"

#include <sys/stat.h>

#include <algorithm>

#include "LocalNaming.h"
#include "Urlutil.h"
#include "UtilsStream.h"
#include "Web.h"

namespace qlon {

namespace {

// The capture folder as the paths of its files begin.
std::string PathPrefix(TWeb& web) {
  std::string prefix = web.Naming().PathOf("x", nullptr, false).value_or(std::string("x"));
  prefix.pop_back();
  return prefix;
}

uint32_t Check(std::string_view text) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const char c : text) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

}  // namespace

TLinkTargets::TLinkTargets(TWeb& web, std::size_t kept)
    : web_(web), owner_(std::this_thread::get_id()), keptMost_(std::max<std::size_t>(kept, 2)),
      prefix_(PathPrefix(web)) {}

TLinkTargets::~TLinkTargets() = default;

std::string TLinkTargets::Path(const std::string& url) {
  TPaths paths{{url, {}}};
  Paths(paths);
  return std::move(paths.begin()->second);
}

void TLinkTargets::Paths(TPaths& paths) {
  auto question = std::make_shared<TQuestion>();
  // The part's answers are read without the lock: Prepare, which alone
  // changes them, runs while no page of its table is rewritten.
  std::vector<TPaths::value_type*> rest;
  for (auto& entry : paths)
    if (const std::string* known = InPart(entry.first))
      entry.second = *known;
    else
      rest.push_back(&entry);
  if (rest.empty()) return;
  std::unique_lock guard(lock_);
  for (auto* entry : rest)
    if (!Kept(entry->first, entry->second)) question->Urls.push_back(entry->first);
  if (question->Urls.empty()) return;
  if (std::this_thread::get_id() == owner_) {
    guard.unlock();
    for (const std::string& url : question->Urls) {
      std::string path = Lookup(url);
      guard.lock();
      Keep(url, path);
      guard.unlock();
      paths[url] = std::move(path);
    }
    return;
  }
  questions_.push_back(question);
  guard.unlock();
  if (OnAsked) OnAsked();
  guard.lock();
  answered_.wait(guard, [&] { return question->Answered; });
  // The answers come with the question: more of them than are kept is no
  // matter.
  for (std::size_t i = 0; i < question->Urls.size(); ++i) paths[question->Urls[i]] = std::move(question->Paths[i]);
}

void TLinkTargets::Prepare(std::vector<std::string> urls, const TParallelFor& parallel) {
  // In the tree's order, near enough: a folder's records lie together, and
  // are searched one after the other, mostly in the pages the last search
  // read.
  std::sort(urls.begin(), urls.end());
  urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
  // More than can be held are asked for.
  if (urls.size() > keptMost_) urls.resize(keptMost_);
  std::vector<std::pair<std::string, std::string>> part;
  part.reserve(urls.size());
  std::vector<std::size_t> missing;
  TakeNoted();
  {
    std::lock_guard guard(lock_);
    for (std::string& url : urls) {
      std::string path;
      if (!Kept(url, path)) missing.push_back(part.size());
      part.emplace_back(std::move(url), std::move(path));
    }
  }
  if (!missing.empty()) {
    // Numeric hosts read as a question's answers read them (see Serve).
    if (!hosts_) hosts_ = std::make_unique<THostAliasSnapshot>(TakeHostAliasSnapshot());
    THostAddressRecorder recorder(*hosts_);
    for (const std::size_t i : missing) part[i].second = Candidate(part[i].first);
  }
  // Whether each file is there.
  const auto look = [&](std::size_t k) {
    std::string& path = part[missing[k]].second;
    struct stat st {};
    if (!path.empty() && (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) path.clear();
  };
  if (parallel)
    parallel(missing.size(), look);
  else
    for (std::size_t k = 0; k < missing.size(); ++k) look(k);
  std::lock_guard guard(lock_);
  for (const std::size_t i : missing) Keep(part[i].first, part[i].second);
  part_ = std::move(part);
}

void TLinkTargets::Note(const std::string& url, const std::string& path) {
  noted_.emplace_back(url, path);
  // Taken in at the next Prepare, or by the thousand.
  if (noted_.size() >= 4096) TakeNoted();
}

void TLinkTargets::TakeNoted() {
  std::lock_guard guard(lock_);
  for (auto& [url, path] : noted_) Keep(url, path);
  noted_.clear();
}

bool TLinkTargets::Asked() const {
  std::lock_guard guard(lock_);
  return !questions_.empty();
}

void TLinkTargets::Serve() {
  std::vector<std::shared_ptr<TQuestion>> questions;
  {
    std::lock_guard guard(lock_);
    if (questions_.empty()) return;
    questions.swap(questions_);
  }
  // The asker met the URL's numeric host already and tells the capture's
  // list in its own turn: answering leaves the list as it is.
  if (!hosts_) hosts_ = std::make_unique<THostAliasSnapshot>(TakeHostAliasSnapshot());
  THostAddressRecorder recorder(*hosts_);
  for (auto& question : questions) {
    // This thread alone changes what is kept: it reads it without the lock.
    question->Paths.reserve(question->Urls.size());
    for (const std::string& url : question->Urls) {
      std::string path;
      if (!Kept(url, path)) path = Lookup(url);
      question->Paths.push_back(std::move(path));
    }
    {
      std::lock_guard guard(lock_);
      for (std::size_t i = 0; i < question->Urls.size(); ++i) Keep(question->Urls[i], question->Paths[i]);
      question->Answered = true;
    }
    answered_.notify_all();
  }
}

std::string TLinkTargets::Lookup(const std::string& url) const {
  TWebFile record(&web_);
  if (!web_.FindUrl(url, record) || !record.IsRetrieved()) return {};
  return record.GetExistingPath();
}

std::string TLinkTargets::Candidate(const std::string& url) const {
  TWebFile record(&web_);
  if (!web_.FindUrl(url, record) || !record.IsRetrieved() || record.IsRedirect()) return {};
  auto path = web_.Naming().PathOf(record.GetLocalName(), nullptr, false);
  return path ? std::move(*path) : std::string();
}

const std::string* TLinkTargets::InPart(const std::string& url) const {
  const auto it = std::lower_bound(part_.begin(), part_.end(), url,
                                   [](const auto& entry, const std::string& u) { return entry.first < u; });
  return it != part_.end() && it->first == url ? &it->second : nullptr;
}

bool TLinkTargets::Kept(const std::string& url, std::string& path) const {
  if (const std::string* known = InPart(url)) {
    path = *known;
    return true;
  }
  const uint64_t hash = std::hash<std::string>()(url);
  for (const TKept* kept : {&kept_, &older_}) {
    const auto it = kept->Where.find(hash);
    if (it == kept->Where.end()) continue;
    const std::string_view text = std::string_view(kept->Texts).substr(it->second.first, it->second.second);
    if (GetLE32(reinterpret_cast<const uint8_t*>(text.data())) != Check(url)) continue;
    path.assign(text[4] ? prefix_ : std::string()).append(text.substr(5));
    return true;
  }
  return false;
}

void TLinkTargets::Keep(const std::string& url, const std::string& path) {
  if (kept_.Where.size() >= keptMost_ / 2) {
    older_ = std::move(kept_);
    kept_ = TKept();
  }
  const auto [where, fresh] = kept_.Where.try_emplace(std::hash<std::string>()(url));
  if (!fresh) return;
  const bool beyond = path.rfind(prefix_, 0) == 0;
  uint8_t check[4];
  PutLE32(check, Check(url));
  where->second = {uint32_t(kept_.Texts.size()), uint32_t(5 + path.size() - (beyond ? prefix_.size() : 0))};
  kept_.Texts.append(reinterpret_cast<const char*>(check), 4).append(1, char(beyond));
  kept_.Texts.append(path, beyond ? prefix_.size() : 0);
}

}  // namespace qlon
