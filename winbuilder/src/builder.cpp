// The builder object: resource lookup, loading, building, names and its log.
#include "fxwindowbuilder.h"
#include "setters.h"

#include "fxfatalexception.h"
#include "fxgauge.h"
#include "fxrangeslider.h"
#include "fxstylesheet.h"
#include "fxtrace_compat.h"
#include "system.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

FXWidgetFactory::~FXWidgetFactory() {}

// Runs once, when the application next has nothing else to do: by then a
// window that applied its deferred properties in its create has been shown
// by whoever created it (a dialog's execute, the calibration window's owner).
class FXWindowBuilder::FirstShowChore : public FXObject {
  public:
    FirstShowChore(FXWindowBuilder* owner, FXApp* application) : builder(owner), app(application) {}
    // An application already gone took its chores with it.
    ~FirstShowChore() override {
        if (FXApp::instance() == app)
            app->removeChore(this, 0);
    }

    // FOX keeps one chore per target and message: arming twice runs it once.
    void arm() { app->addChore(this, 0); }

    // The builder deletes the chore here: nothing of it is used afterwards.
    long handle(FXObject*, FXSelector, void*) override {
        builder->showMenusOfShownWindows();
        return 1;
    }

  private:
    FXWindowBuilder* builder;
    FXApp* app;
};

FXWindowBuilder::FXWindowBuilder()
    : verbosity(0),
      document(true, tinyxml2::PRESERVE_WHITESPACE),
      customFactory(nullptr),
      factoryOwned(false),
      topWindow(nullptr),
      app(nullptr),
      target(nullptr),
      idCounter(-1),
      builtWindow(nullptr),
      building(false),
      firstShowChore(nullptr) {}

FXWindowBuilder::~FXWindowBuilder() {
    delete firstShowChore;
    if (factoryOwned) delete customFactory;
    for (auto& entry : styleSheets) delete entry.second;
    // The popups went with an application already gone (its root window
    // deletes them), and the fonts, images and icons cannot be freed
    // without it: their server side went with its display connection.
    if (app != nullptr && FXApp::instance() != app)
        return;
    // Popups first (newest first, so a cascade's pane goes before the pane
    // that holds the cascade), then the fonts, images and icons they show.
    for (auto it = ownedShells.rbegin(); it != ownedShells.rend(); ++it) delete *it;
    for (auto it = ownedResources.rbegin(); it != ownedResources.rend(); ++it) delete *it;
}

void FXWindowBuilder::init(FXApp* application, FXObject* messageTarget, FXint idBase) {
    app = application;
    target = messageTarget;
    idCounter = idBase;
    FXint error = 0;
    if (!threadLocaleName(localeName, error)) {
        log(0, "get locale name failed, error(%d)\n", error);
        localeName = "en-US";
    }
    log(2, "user locale name: %s\n", localeName.text());
}

void FXWindowBuilder::setBasePath(const FXString& path) {
    FXString folder;
    if (!isAbsolutePath(path)) {
        FXString program;
        FXint error = 0;
        if (programFileName(program, error)) {
            folder = pathDirectory(program, PATHSEP);
        } else {
            log(0, "get module file name failed, error(%d)\n", error);
            folder = FXSystem::getCurrentDirectory();
        }
    }
    basePath = composeBasePath(path, folder, PATHSEP);
    log(2, "path: %s -> %s\n", path.text(), basePath.text());
}

FXString FXWindowBuilder::resolvePath(const FXString& name) const {
    if (basePath.empty()) return FXPath::absolute(name);
    return basePath + name;
}

bool FXWindowBuilder::load(const char* fileName) {
    FXString name(fileName ? fileName : "");
    FXString path = resolvePath(name);
    log(2, "filename: %s -> %s\n", name.text(), path.text());
    for (const FXString& candidate : localeCandidates(path, localeName, PATHSEP)) {
        if (pathExists(candidate)) {
            log(2, "    locale version: %s\n", candidate.text());
            path = candidate;
            break;
        }
    }
    document.LoadFile(path.text());
    if (document.Error()) {
        errorMessage = errorText();
        throw FXFatalException(errorMessage);
    }
    return true;
}

FXString FXWindowBuilder::errorText() const {
    if (!document.Error()) return FXString();
    return FXString(document.ErrorStr()) + "\n";
}

bool FXWindowBuilder::build(FXTopWindow* window) {
    if (document.Error() || window == nullptr) return false;
    builtWindow = window;
    topWindow = window->getOwner();
    FXWindowBuilderVisitor visitor(this, window);
    building = true;
    try {
        document.Accept(&visitor);
    } catch (...) {
        // A layout the builder gives up on leaves nothing held for later.
        building = false;
        heldTicks.clear();
        heldInOrder.clear();
        heldTicksAt.clear();
        heldInOrderAt.clear();
        throw;
    }
    building = false;
    applyHeld();
    return true;
}

void FXWindowBuilder::deferProperty(FXWindow* widget, const FXString& property, const FXString& value) {
    deferredProperties.push_back(FXDeferredProperty{widget, property, value});
}

bool FXWindowBuilder::holdTicks(FXWindow* widget, const FXString& property, const FXString& value,
                                bool hasIncrement) {
    if (!building)
        return false;
    unsigned which = 0;
    if (comparecase(property, "style") == 0)
        which = HeldTicks::STYLE;
    else if (comparecase(property, "range") == 0)
        which = HeldTicks::RANGE;
    else if (comparecase(property, "tick_del") == 0)
        which = HeldTicks::TICK_DELTA;
    else if (hasIncrement && comparecase(property, "increment") == 0)
        which = HeldTicks::INCREMENT;
    else if (comparecase(property, "value") == 0)
        which = HeldTicks::VALUE;
    else
        return false;
    auto at = heldTicksAt.emplace(widget, heldTicks.size());
    if (at.second)
        heldTicks.emplace_back(widget, HeldTicks());
    HeldTicks& held = heldTicks[at.first->second].second;
    held.given |= which;
    switch (which) {
    case HeldTicks::STYLE:
        held.style = value;
        break;
    case HeldTicks::RANGE:
        held.range = value;
        break;
    case HeldTicks::TICK_DELTA:
        held.tickDelta = value;
        break;
    case HeldTicks::INCREMENT:
        held.increment = value;
        break;
    default:
        held.value = value;
        break;
    }
    return true;
}

bool FXWindowBuilder::holdInOrder(FXWindow* widget, const FXString& property, const FXString& value,
                                  const FXHeldOrder& order) {
    if (!building)
        return false;
    unsigned index = 0;
    while (order.names[index] != nullptr && comparecase(property, order.names[index]) != 0)
        ++index;
    if (order.names[index] == nullptr)
        return false;
    auto at = heldInOrderAt.emplace(widget, heldInOrder.size());
    if (at.second) {
        HeldInOrder fresh;
        fresh.order = &order;
        heldInOrder.emplace_back(widget, fresh);
    }
    HeldInOrder& held = heldInOrder[at.first->second].second;
    if (held.values.size() <= index)
        held.values.resize(index + 1);
    held.given |= 1u << index;
    held.values[index] = value;
    return true;
}

void FXWindowBuilder::applyHeld() {
    std::vector<std::pair<FXWindow*, HeldTicks>> ticks;
    std::vector<std::pair<FXWindow*, HeldInOrder>> inOrder;
    ticks.swap(heldTicks);
    inOrder.swap(heldInOrder);
    heldTicksAt.clear();
    heldInOrderAt.clear();
    for (const auto& entry : ticks) {
        if (auto* knob = dynamic_cast<FXKnob*>(entry.first))
            applyHeldKnob(knob, entry.second);
        else if (auto* real = dynamic_cast<FXRealSlider*>(entry.first))
            applyHeldRealSlider(real, entry.second);
        else if (auto* slider = dynamic_cast<FXSlider*>(entry.first))
            applyHeldSlider(slider, entry.second);
    }
    for (const auto& entry : inOrder) {
        const HeldInOrder& held = entry.second;
        for (unsigned i = 0; held.order->names[i] != nullptr; ++i)
            if (held.given & (1u << i))
                held.order->set(*this, entry.first, held.order->names[i], held.values[i]);
    }
}

void FXWindowBuilder::showMenu(const FXDeferredProperty& entry) {
    if (auto* box = dynamic_cast<FXListBox*>(entry.widget))
        setListBoxProperty(box, entry.property, entry.value);
    if (auto* box = dynamic_cast<FXTreeListBox*>(entry.widget))
        setTreeListBoxProperty(box, entry.property, entry.value);
}

// Every window of the application now: the root window and all below it
// (top-level windows, popups and their children).
static void collectWindows(FXWindow* window, std::unordered_set<const FXWindow*>& windows) {
    for (; window != nullptr; window = window->getNext()) {
        windows.insert(window);
        collectWindows(window->getFirst(), windows);
    }
}

void FXWindowBuilder::showMenusOfShownWindows() {
    // A box deleted since it was deferred is no longer among the
    // application's windows; it is forgotten, never touched.
    std::unordered_set<const FXWindow*> alive;
    if (FXApp* application = FXApp::instance())
        collectWindows(application->getRootWindow(), alive);
    // A window still not shown now keeps its lists down: popped up before
    // its window is placed, a list would show detached at the screen's
    // corner.
    for (const FXDeferredProperty& entry : menusAwaitingShow)
        if (alive.count(entry.widget) != 0 && entry.widget->getShell()->shown())
            showMenu(entry);
    menusAwaitingShow.clear();
    // Fired, the chore is out of FOX's list; a later apply makes a new one.
    delete firstShowChore;
    firstShowChore = nullptr;
}

void FXWindowBuilder::applyDeferredProperties() {
    for (const FXDeferredProperty& entry : deferredProperties) {
        if (entry.widget == nullptr)
            continue;
        // A drop-down box's list pops up once the box is created and its
        // window shown (FOX places the list beneath the box as it is then;
        // before the window is placed the list would show detached at the
        // screen's corner), a four-way splitter's panes expand once they
        // exist. A box or splitter that is not there yet is left alone: its
        // setter would only defer the property again. A box whose window is
        // created but not shown yet (a dialog applies these in its create)
        // waits for the application's next idle moment, when its window has
        // been shown.
        if (comparecase(entry.property, "show_menu") == 0 && entry.widget->id() != 0 &&
            entry.widget->getShell() != nullptr) {
            if (entry.widget->getShell()->shown()) {
                showMenu(entry);
                continue;
            }
            menusAwaitingShow.push_back(entry);
            if (firstShowChore == nullptr)
                firstShowChore = new FirstShowChore(this, entry.widget->getApp());
            firstShowChore->arm();
            continue;
        }
        if (comparecase(entry.property, "expanded") == 0 && entry.widget->getFirst() != nullptr) {
            if (auto* splitter = dynamic_cast<FX4Splitter*>(entry.widget))
                setFourSplitterProperty(splitter, entry.property, entry.value);
            continue;
        }
        if (comparecase(entry.property, "shape") != 0)
            continue;
        FXIcon* icon = loadIcon(entry.value);
        if (icon == nullptr) continue;
        // FOX ends the program when asked for the outline of an icon that has
        // no native image (no display yet): such an entry is left alone.
        if (icon->id() != 0) entry.widget->setShape(icon);
        // The window has taken its outline; the icon is not needed any more.
        release(icon);
        delete icon;
    }
}

FXString FXWindowBuilder::nameOf(FXObject* widget) const {
    for (const auto& entry : widgets) {
        if (entry.second.widget == widget) return entry.first;
    }
    return FXString();
}

void FXWindowBuilder::log(FXint level, const char* format, ...) {
    if (level > verbosity) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The one trace output: the debugger output and standard error.
    FX::fxtraceCompat(2, "%s", buffer);
}

void FXWindowBuilder::setCustomFactory(FXWidgetFactory* factory, bool owned) {
    if (factoryOwned && customFactory != factory) delete customFactory;
    customFactory = factory;
    factoryOwned = owned && factory != nullptr;
}

void FXWindowBuilder::keep(FXId* object) {
    if (object != nullptr) ownedResources.push_back(object);
}

void FXWindowBuilder::keepShell(FXWindow* shell) {
    if (shell != nullptr) ownedShells.push_back(shell);
}

void FXWindowBuilder::release(FXId* object) {
    auto it = std::find(ownedResources.begin(), ownedResources.end(), object);
    if (it != ownedResources.end()) ownedResources.erase(it);
}

const FXchar* FXWindowBuilder::keepText(const FXString& text) {
    keptTexts.push_back(text);
    return keptTexts.back().text();
}

FXWindow* FXWindowBuilder::ownerForPopups(FXComposite* parent) const {
    if (topWindow != nullptr) return topWindow;
    if (builtWindow != nullptr) return builtWindow;
    return parent != nullptr ? parent->getShell() : nullptr;
}

void FXWindowBuilder::registerStyleSheet(FXWindow* widget, const tinyxml2::XMLElement* element) {
    FXStyleSheet* sheet = new FXStyleSheet;
    int accepted = 0;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("Style"); child != nullptr;
         child = child->NextSiblingElement("Style")) {
        if (sheet->parse(child)) ++accepted;
    }
    if (accepted >= 1 && styleSheets.find(widget) == styleSheets.end()) {
        styleSheets[widget] = sheet;
    } else {
        delete sheet;
    }
}
