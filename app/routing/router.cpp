/*
 * Flattens the route tree into a table at construction and from then on turns locations into pages
 * in resolve(), which leaves the stack alone. go() replaces the whole stack with the resolved
 * pages, push() adds only the last of them and hands back a future, and pop() takes the top away.
 * When pages leave, the order is fixed: note the old location, alter the stack, call changed(),
 * then complete the results, so that waiting code finds the new stack. refresh() runs the guards
 * again for the top page.
 */
#include "app/routing/router.h"

#include <QPointer>
#include <stdexcept>

#include "app/routing/route_location.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "platform/crash_reporting/crash_reporting.h"

namespace meridale {

struct Router::CompiledRoute {
  QString fullPath;
  QStringList segments;
  // Points into m_config, so the shells and their routes must not be changed or moved once
  // compiled.
  const RouteDefinition* definition;
  int shell;
  /// The routes above this one and itself, outermost first (indices into m_routes).
  std::vector<int> chain;
};

namespace {

constexpr const char* kNotFoundKey = "not-found";

// The state one level of a match shows: its own route, path and location.
RouterState stateAt(const RouterState& leaf, const QString& fullPath, const QString& path,
                    const QString& name, qsizetype depth) {
  // depth is the number of segments in this level's template. For a leaf at "/entity/5/edit?x=1"
  // the details page has depth 2 and gets "/entity/5" as location, key and uri, while the edit
  // page keeps the full uri with its query.
  RouterState state = leaf;
  state.fullPath = fullPath;
  state.path = path;
  state.name = name;
  QString location;
  const QStringList segments = pathSegments(leaf.uri);
  for (qsizetype i = 0; i < depth && i < segments.size(); ++i) location += u'/' + segments[i];
  state.matchedLocation = location.isEmpty() ? QStringLiteral("/") : location;
  state.pageKey = state.matchedLocation;
  // A page below the leaf is at its own location once the pages above it are popped.
  if (depth < segments.size()) state.uri = state.matchedLocation;
  return state;
}

}  // namespace

Router::Router(RouterConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)) {
  // The table has to be complete before go(), which matches against it. go() also reads the guard
  // values, so the config's guardValues must be callable during construction.
  for (int shell = 0; shell < static_cast<int>(m_config.shells.size()); ++shell)
    compile(m_config.shells[shell].routes, shell, QString(), {});
  go(m_config.initialLocation);
}

Router::~Router() {
  // Callers still awaiting a pushed page hear that it left.
  auto stack = std::exchange(m_stack, {});
  for (Entry& entry : stack)
    if (entry.result && !entry.result->isCompleted()) entry.result->complete(std::any());
}

void Router::compile(const std::vector<RouteDefinition>& routes, int shell,
                     const QString& parentPath, std::vector<int> ancestors) {
  for (const RouteDefinition& route : routes) {
    const QString fullPath = parentPath.isEmpty() ? joinRoutePath(QString(), route.path)
                                                  : joinRoutePath(parentPath, route.path);
    std::vector<int> chain = ancestors;
    // The size before push_back is the index this route is about to get. Parents land before their
    // children, so a chain holds ascending indices.
    chain.push_back(static_cast<int>(m_routes.size()));
    m_routes.push_back({fullPath, fullPath.split(u'/', Qt::SkipEmptyParts), &route, shell, chain});
    compile(route.children, shell, fullPath, chain);
  }
}

const Router::CompiledRoute* Router::match(const QString& location,
                                           QMap<QString, QString>& params) const {
  const QStringList segments = pathSegments(location);
  // The first match in declaration order wins, so a literal route has to stand before a ":name"
  // route it could be confused with. found is fresh for each try, as a failed match can leave
  // parameters in it.
  for (const CompiledRoute& route : m_routes) {
    QMap<QString, QString> found;
    if (matchRouteSegments(route.segments, segments, found)) {
      params = std::move(found);
      return &route;
    }
  }
  return nullptr;
}

RouteResolution Router::resolve(const QString& start, const std::any& extra) const {
  const RouteGuardValues values =
      m_config.guardValues ? m_config.guardValues() : RouteGuardValues{};
  RouteResolution resolution;
  QString location = start;
  // Each round judges one location and either returns or moves on to the next. For a signed-out
  // user with notOnboarded set, "/" becomes "/home" by the top-level rule, then "/sign-in" by the
  // main shell's guard, where signInGuard stays: two redirects, one page.
  for (;;) {
    const ParsedLocation parsed = parseLocation(location);
    RouterState state;
    state.uri = location;
    state.matchedLocation = parsed.path;
    state.queryParameters = parsed.query;
    state.extra = extra;

    std::optional<QString> next;
    if (m_config.topLevelRedirect) next = m_config.topLevelRedirect(state, values);
    const CompiledRoute* route = nullptr;
    if (!next || *next == location) {
      next.reset();
      route = match(location, state.pathParameters);
      if (!route) {
        resolution.pages.push_back(buildNotFoundPage(state));
        resolution.notFound = true;
        resolution.location = location;
        return resolution;
      }
      state.fullPath = route->fullPath;
      state.path = route->definition->path;
      state.name = route->definition->name;
      const ShellDefinition& shell = m_config.shells[route->shell];
      if (shell.redirect) next = shell.redirect(state, values);
      // Outermost guard first, stopping at the first that answers; an answer from the shell skips
      // the route guards altogether.
      for (auto it = route->chain.begin(); !next && it != route->chain.end(); ++it) {
        const RouteDefinition& level = *m_routes[*it].definition;
        if (level.redirect) next = level.redirect(state, values);
      }
      // Pointing at the current location means staying; without this a guard naming its own page
      // would use up the redirect limit.
      if (next && *next == location) next.reset();
    }
    if (!next) {
      // route is set here: without a redirect, the branch above either found one or has returned.
      for (int index : route->chain) {
        const CompiledRoute& level = m_routes[index];
        RouterState at = stateAt(state, level.fullPath, level.definition->path,
                                 level.definition->name, level.segments.size());
        resolution.pages.push_back(pageFor(level, std::move(at)));
      }
      resolution.location = location;
      return resolution;
    }
    // With a limit of 5 the sixth redirect ends here, and location is still the place that asked
    // for it.
    if (++resolution.redirects > m_config.redirectLimit) {
      resolution.pages.push_back(buildNotFoundPage(state));
      resolution.notFound = true;
      resolution.location = location;
      return resolution;
    }
    location = *next;
  }
}

RouterPage Router::pageFor(const CompiledRoute& route, RouterState state) const {
  RouterPage page;
  const RouteDefinition& definition = *route.definition;
  page.setup = definition.transition == PageTransitionKind::zoom ? zoomTransition(state)
                                                                 : materialTransition(state);
  page.page = definition.page;
  if (definition.arguments) page.argument = definition.arguments(state);
  page.shell = route.shell;
  page.state = std::move(state);
  return page;
}

RouterPage Router::buildNotFoundPage(RouterState state) const {
  state.pageKey = kNotFoundKey;
  RouterPage page;
  page.setup = materialTransition(state);
  page.page = kNotFoundPage;
  // The callback may outlive the router; the QPointer then turns it into a no-op. The const_cast
  // is needed because go() changes the router and this method is const.
  page.argument = std::function<void()>([router = QPointer<Router>(const_cast<Router*>(this))] {
    if (router) router->go("/");
  });
  page.state = std::move(state);
  return page;
}

QString Router::namedLocation(const QString& name, const QMap<QString, QString>& pathParameters,
                              const QMap<QString, QString>& queryParameters) const {
  for (const CompiledRoute& route : m_routes)
    if (route.definition->name == name)
      return withQuery(fillRouteTemplate(route.fullPath, pathParameters), queryParameters);
  throw std::invalid_argument("no route named \"" + name.toStdString() + "\"");
}

QString Router::currentLocation() const {
  return m_stack.empty() ? QString() : m_stack.back().page.state.uri;
}

std::vector<const RouterPage*> Router::pages() const {
  // Ordered bottom to top. The pointers lead into m_stack and hold only until the stack next
  // changes.
  std::vector<const RouterPage*> pages;
  pages.reserve(m_stack.size());
  for (const Entry& entry : m_stack) pages.push_back(&entry.page);
  return pages;
}

void Router::go(const QString& location, std::any extra) {
  RouteResolution resolution = resolve(location, extra);
  std::vector<Entry> entries;
  for (RouterPage& page : resolution.pages) entries.push_back({std::move(page), std::nullopt});
  replaceStack(std::move(entries));
}

void Router::goNamed(const QString& name, const QMap<QString, QString>& pathParameters,
                     const QMap<QString, QString>& queryParameters, std::any extra) {
  go(namedLocation(name, pathParameters, queryParameters), std::move(extra));
}

QCoro::Task<std::any> Router::push(const QString& location, std::any extra) {
  // This is an ordinary function, not a coroutine, so the page is on the stack when the call
  // returns, awaited or not.
  RouteResolution resolution = resolve(location, extra);
  RouterPage page = std::move(resolution.pages.back());
  // The counter keeps keys apart when one location is pushed twice, as in "/entity/5#push1" and
  // "/entity/5#push2".
  page.state.pageKey = page.setup.key = page.setup.restorationId =
      page.state.matchedLocation + "#push" + QString::number(++m_pushes);
  Completer<std::any> result;
  const QString from = currentLocation();
  m_stack.push_back({std::move(page), result});
  changed(from);
  return result.future();
}

QCoro::Task<std::any> Router::pushNamed(const QString& name,
                                        const QMap<QString, QString>& pathParameters,
                                        std::any extra) {
  return push(namedLocation(name, pathParameters), std::move(extra));
}

void Router::pop(std::any result) {
  if (!canPop()) return;
  const QString from = currentLocation();
  Entry left = std::move(m_stack.back());
  m_stack.pop_back();
  changed(from);
  if (left.result && !left.result->isCompleted()) left.result->complete(std::move(result));
}

void Router::refresh() {
  if (m_stack.empty()) return;
  const RouterPage& top = m_stack.back().page;
  // Resolves with the old extra, so a sign-in page opened with "linking" stays open. If the
  // location changes, go() drops pushed pages too, and their callers get an empty result.
  const RouteResolution resolution = resolve(top.state.uri, top.state.extra);
  if (resolution.location != top.state.uri) go(resolution.location, top.state.extra);
}

void Router::replaceStack(std::vector<Entry> entries) {
  const QString from = currentLocation();
  std::vector<Entry> left = std::exchange(m_stack, std::move(entries));
  changed(from);
  for (Entry& entry : left)
    if (entry.result && !entry.result->isCompleted()) entry.result->complete(std::any());
}

void Router::changed(const QString& from) {
  // from must be read by the caller before it alters the stack. Pushing the location already on
  // top emits only stackChanged().
  const QString to = currentLocation();
  emit stackChanged();
  if (from == to) return;
  if (const auto reporting = CrashReporting::current()) reporting->recordNavigation(from, to);
  emit locationChanged(to);
}

Router* Router::of(const QWidget* widget) { return AncestorLookup::find<Router>(widget); }

}  // namespace meridale
