// Members read back from an archive hold only the kinds of object the
// program puts there: models of every kind read back as they were saved,
// and an archive naming another kind of object in a member is refused as
// damaged, with nothing of what was read left behind. So is an archive
// whose weak members name objects nothing in it holds, or whose objects
// own themselves through a cycle.
#include <functional>
#include "ParamName.h"
#include <vector>

#include "ExpressionKit.h"
#include "ArchiveBytes.h"
#include "archive/Archive.h"
#include "codemodel/UnnamedBlockC.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

namespace LoadedKindsTestLocal {

namespace {

// Hands back the archive as a byte string, so a case can drop its model before the load, or load a
// shortened copy of the bytes.
std::string saveBytes(Object* root) { return archiveBytes(root, "kinds.obj"); }

using Loaded = LoadedArchive;

// The result carries a cause and an object: the tests below expect cause 0 and the root after a
// good load, and kBadFormat with an empty object after a refusal.
Loaded loadBytes(const std::string& bytes) { return loadArchive(bytes, "kinds.obj"); }

// A small file with one method, "int run(int n)", registered with the
// file's pool; each case adds its statements to the method.
struct RunFile {
    // Has to stay the first member: k is built from it, and run and the constructor body take
    // their types and names from it. Members are initialised in the order they are declared.
    ModelBuilder m;
    ExpressionKit k{m};
    SmartObject<ObjectFileC> file = makeObject<ObjectFileC>();
    SmartObject<MethodC> run = m.method("run", m.type("int"));

    // The method gets two entries, one as a child of the file and one in the file's pool. Saving
    // the file therefore reaches whatever a case adds to run later, and a weak member naming run
    // finds an object that the archive holds.
    RunFile() {
        file->setDictionary(m.dictionary());
        file->setName(String("kinds.cpp"));
        run->m_declarationOnly = 0;
        run->addParameter(m.variable(m.type("int"), "n"));
        file->add(run);
        file->getObjectPool()->addMethod(run);
    }
    // Builds "a < b" from two new identifier expressions, so less("i", "n") gives "i < n". The
    // names are plain identifiers, bound to no variable.
    SmartObject<LogicalExpressionC> less(const char* a, const char* b) const {
        return k.binary<LogicalExpressionC>(k.id(a), OperatorId::kLess, k.id(b));
    }
    // An expression does not go into the method bare: it is wrapped in an expression statement
    // first. Statements keep the order of the calls, which matters to cases that depend on what
    // the archive reads first.
    void statement(ExpressionC* expression) const {
        run->add(k.keywordStatement<KeywordExpressionStatementC>(expression));
    }
};

// A case changes the RunFile it is given and returns nothing. The test saves f.file, so a model
// has to hang from the file, its method or its pool to be covered.
struct ModelCase {
    const char* what;
    std::function<void(RunFile&)> build;
};

// Together the cases put each permitted kind into members that accept several. The first three,
// for instance, fill the start of a for loop with a variable, an initializer and an assignment,
// which a check for a single class would refuse.
const ModelCase s_models[] = {
    {"for loop starting with a variable",
     [](RunFile& f) {
         // Stands for "for (int i; i < n; i++)", with the variable itself in the start slot and no
         // statement around it.
         SmartObject<ForLoopC> loop = f.k.conditional<ForLoopC>(f.less("i", "n"));
         loop->setInitStatement(f.m.variable(f.m.type("int"), "i"));
         loop->setEndExpression(f.k.unary<PostUnaryExpressionC>(OperatorId::kIncrement, f.k.id("i")));
         f.run->add(loop);
     }},
    {"for loop starting with a declaration",
     [](RunFile& f) {
         // Here the start is "int i = 0": the initializer holds the variable, and the loop holds
         // the initializer.
         SmartObject<VariableInitializerC> start = f.k.make<VariableInitializerC>();
         start->setVariable(f.m.variable(f.m.type("int"), "i"));
         start->setExpression(f.k.number(0));
         SmartObject<ForLoopC> loop = f.k.conditional<ForLoopC>(f.less("i", "n"));
         loop->setInitStatement(start);
         f.run->add(loop);
     }},
    {"for loop starting with an assignment",
     [](RunFile& f) {
         // Made without a condition and given no end expression, so this loop also covers those
         // members being left unset: "for (j = 0; ; )".
         SmartObject<ForLoopC> loop = f.k.make<ForLoopC>();
         loop->setInitStatement(f.k.binary<AssignmentExpressionC>(f.k.id("j"), OperatorId::kAssign, f.k.number(0)));
         f.run->add(loop);
     }},
    {"if, switch and a catch with its variable",
     [](RunFile& f) {
         f.run->add(f.k.conditional<IfConditionalC>(f.less("n", "m")));
         SmartObject<SwitchC> choice = f.k.conditional<SwitchC>(f.k.id("n"));
         choice->add(f.k.conditional<SwitchCaseC>(f.k.number(1)));
         f.run->add(choice);
         SmartObject<CatchC> handler = f.k.make<CatchC>();
         handler->setVariable(f.m.variable(f.m.type("Error", 0, true), "e"));
         f.run->add(handler);
         // An object of ConditionalC itself, not of a derived class such as IfConditionalC. Its
         // block is put straight into m_code.
         SmartObject<ConditionalC> unknown = f.k.conditional<ConditionalC>(f.k.id("u"));
         ExpressionKit::own(unknown->m_code, f.k.make<StatementsBlockC>());
         f.run->add(unknown);
     }},
    {"calls bound to a method and a variable",
     [](RunFile& f) {
         SmartObject<CallExpressionC> bound = f.k.call("run", {f.k.id("a")});
         // The call names the very method that contains it. That is no owning cycle, because
         // m_method is weak: the file holds run, and the call merely refers to it.
         bound->m_method = f.run;
         f.statement(bound);
         SmartObject<VariableC> fp = f.m.variable(f.m.type("FN"), "fp");
         // The pool entry gives fp its holder. Without it the weak m_var below would name an
         // object nothing in the archive holds, and the load would be refused, as the matching
         // case in s_graphs shows.
         f.file->getObjectPool()->addField(fp);
         SmartObject<IndirectCallC> indirect = f.k.call<IndirectCallC>("", {f.k.id("x")});
         indirect->m_var = fp;
         f.statement(indirect);
         SmartObject<MethodIdentifierC> name = f.k.make<MethodIdentifierC>();
         name->m_method = f.run;
         f.statement(name);
     }},
    {"operators, casts and element access",
     [](RunFile& f) {
         // Builds the statement "x = c ? -y : 2", so one model has a conditional expression nested
         // in an assignment and a unary expression nested in that.
         SmartObject<QuestionExpressionC> choice = f.k.make<QuestionExpressionC>();
         choice->setCondition(f.k.id("c"));
         choice->setValueTrue(f.k.unary<PreUnaryExpressionC>(OperatorId::kMinus, f.k.id("y")));
         choice->setValueFalse(f.k.number(2));
         f.statement(f.k.binary<AssignmentExpressionC>(f.k.id("x"), OperatorId::kAssign, choice));
         // Builds "(long) p[i]": the array element becomes the operand of the cast.
         SmartObject<ArrayElementC> element = f.k.make<ArrayElementC>();
         ExpressionKit::own(element->m_object, f.k.id("p"));
         element->addIndex(f.k.id("i"));
         f.statement(f.k.typed<CastExpressionC>(element, f.m.type("long")));
     }},
    {"new with an initializer list and an anonymous class",
     [](RunFile& f) {
         // Stands for "new int[] {1}": no dimension is added, and the values hang from the
         // initializer list.
         SmartObject<NewArrayExpressionC> array = f.k.make<NewArrayExpressionC>();
         ExpressionKit::own(array->m_dataType, f.m.type("int"));
         SmartObject<InitStructC> values = f.k.make<InitStructC>();
         values->m_values.add(f.k.number(1));
         array->setInitStruct(values);
         f.statement(array);
         SmartObject<NewClassExpressionC> anonymous = f.k.make<NewClassExpressionC>();
         ExpressionKit::own(anonymous->m_constructor, f.k.call("Runnable", {}));
         anonymous->setBody(f.m.named<BlockC>("members"));
         f.statement(anonymous);
         SmartObject<ClassExpressionC> local = f.k.make<ClassExpressionC>();
         ExpressionKit::own(local->m_class, f.m.named<ClassC>("Local"));
         f.statement(local);
     }},
    {"identifier bound to a field of a class declared after the method",
     [](RunFile& f) {
         // The identifier comes first in the archive: the field and its
         // class are read through the binding, and owned only later.
         SmartObject<ClassC> counter = f.m.named<ClassC>("Counter");
         SmartObject<VariableC> total = f.m.variable(f.m.type("int"), "m_total");
         // Refers back to the class weakly, while the class owns the field through add. Were both
         // links owning, the pair would be a cycle.
         total->m_namespace = counter;
         counter->add(total);
         SmartObject<FieldIdentifierC> name = f.k.make<FieldIdentifierC>();
         name->m_var = total;
         f.statement(name);
         // Gives the class, and through it the field, a holder in the archive. The class comes
         // after run among the file's children, since the RunFile constructor added run first.
         f.file->add(counter);
     }},
    {"declarations: enum, typedef, assembler, class with a field",
     [](RunFile& f) {
         SmartObject<EnumC> colours = f.m.named<EnumC>("Colour");
         // An enumerator without a value: the null takes the value's place, so Red has no value
         // and Green, the second name, still pairs with 4.
         colours->addValue(f.m.token("Red"), nullptr);
         colours->addValue(f.m.token("Green"), f.k.number(4));
         f.file->add(colours);
         SmartObject<TypedefStatementC> alias = f.m.named<TypedefStatementC>("PINT");
         alias->setDataType(f.m.type("int", 1));
         f.file->add(alias);
         SmartObject<UnknownAsm> mov = f.m.named<UnknownAsm>("mov");
         mov->setOperands(f.m.tokens({"eax", ",", "ebx"}));
         mov->setComment(f.m.tokens({"copy"}));
         f.run->add(mov);
         SmartObject<ClassC> point = f.m.named<ClassC>("Point");
         point->add(f.m.variable(f.m.type("int"), "m_x"));
         point->m_interfaces.add(f.m.named<ClassInterfaceC>("Printable"));
         f.file->add(point);
         // The class is now both a child of the file and an entry in the pool. The load has to
         // accept one object listed in two places.
         f.file->getObjectPool()->addNamespace(point);
     }},
};

// gtest finds this overload by argument lookup and prints the description for a failing case.
// Without it the parameter would be shown as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.what; }

class LoadedModel : public testing::TestWithParam<ModelCase> {};

// The cause and the class of the root are asserted first, so the descriptions are compared only
// when a file object really came back. The model in f is still alive then and is described afresh,
// which also shows that saving left it intact.
TEST_P(LoadedModel, ReadsBackAsSaved) {
    RunFile f;
    GetParam().build(f);
    Loaded loaded = loadBytes(saveBytes(f.file));
    ASSERT_EQ(loaded.cause, 0);
    ASSERT_TRUE(ObjectFileC::s_class.isKindOf(loaded.object.get()));
    EXPECT_EQ(describeTree(loaded.object), describeTree(f.file));
}

// The test names are made from the descriptions, and gtest wants names unique within a suite, so
// two cases must not share a description.
INSTANTIATE_TEST_SUITE_P(Kinds, LoadedModel, testing::ValuesIn(s_models), NameByMember<&ModelCase::what>());

// Puts a stray object in a slot for the save only: the slot's own value
// comes back, and the stray goes, when the poke ends.
class Poke {
public:
    // The slot is kept by reference and written again when the poke ends, so the object containing
    // it must outlive the Poke. No reference count moves for the slot: its old pointer is put
    // aside unreleased and comes back as it was.
    template <class T, class S>
    void into(T*& slot, const SmartObject<S>& stray) {
        T* saved = slot;
        // Going through Object* first yields the address of the Object part, which is what generic
        // code reading the slot as an Object needs. The pointer is not a real T, so until the slot
        // is restored nothing may call a T member through it.
        slot = reinterpret_cast<T*>(static_cast<Object*>(stray.get()));
        // The slot itself takes no reference, so this one keeps the stray alive for the save, even
        // when the caller passed a temporary.
        m_strays.push_back(SmartObject<Object>(stray.get()));
        m_restore.push_back([&slot, saved] { slot = saved; });
    }
    // The body runs before the members are destroyed, so the slots have their own values back
    // before the strays are released. Restoring goes in the order of the poking, hence one slot
    // may be poked only once: after poking A and then B, the last restore would write A back
    // instead of the first value.
    ~Poke() {
        for (auto& restore : m_restore) restore();
    }

private:
    std::vector<SmartObject<Object>> m_strays;
    std::vector<std::function<void()>> m_restore;
};

struct StrayCase {
    const char* what;
    // Makes the holder, puts the stray in it and answers the holder and the
    // classes whose objects must all be gone after the refusal.
    std::function<SmartObject<Object>(RunFile&, Poke&, std::vector<IClass*>&)> build;
};

// A typed pointer member takes its stray through the poke. A list that accepts any object gets the
// stray by a plain add, and then the holder owns it, with nothing to restore. The kinds name the
// stray's class as well as the holder's, so that a half-read stray is noticed too.
const StrayCase s_strays[] = {
    {"condition holding an if block",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<IfConditionalC> test = f.k.conditional<IfConditionalC>(f.k.id("c"));
         poke.into(test->m_condition, f.k.conditional<IfConditionalC>(f.k.id("d")));
         kinds = {&IfConditionalC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(test.get());
     }},
    {"operand holding a method",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<ArithmeticExpressionC> sum = f.k.binary<ArithmeticExpressionC>(f.k.id("a"), OperatorId::kPlus, f.k.id("b"));
         poke.into(sum->m_left, f.run);
         kinds = {&ArithmeticExpressionC::s_class, &MethodC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(sum.get());
     }},
    {"for loop starting with a method, ending with a block",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<ForLoopC> loop = f.k.conditional<ForLoopC>(f.less("i", "n"));
         // The start of a loop accepts several kinds, as the models above show, but a method is
         // none of them. The second poke puts a block where the end expression belongs.
         poke.into(loop->m_initStatement, f.run);
         poke.into(loop->m_endExpression, f.m.named<BlockC>("b"));
         kinds = {&ForLoopC::s_class, &MethodC::s_class, &BlockC::s_class};
         return SmartObject<Object>(loop.get());
     }},
    {"catch variable that is an expression",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<CatchC> handler = f.k.make<CatchC>();
         poke.into(handler->m_var, f.k.id("e"));
         kinds = {&CatchC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(handler.get());
     }},
    {"call bound to a variable",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<CallExpressionC> call = f.k.call("run", {});
         poke.into(call->m_method, f.m.variable(f.m.type("int"), "v"));
         kinds = {&CallExpressionC::s_class, &VariableC::s_class};
         return SmartObject<Object>(call.get());
     }},
    {"parameter that is an expression",
     [](RunFile& f, Poke&, std::vector<IClass*>& kinds) {
         SmartObject<MethodC> method = f.m.method("g", f.m.type("void"));
         method->addParameter(f.m.variable(f.m.type("int"), "a"));
         // The proper parameter "a" precedes the stray, so a correct VariableC is among the
         // objects that must go when the list is refused.
         method->m_params->m_params.add(f.k.id("b"));
         kinds = {&MethodC::s_class, &ParametersC::s_class, &VariableC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(method.get());
     }},
    {"enumerator names that are no token array",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<EnumC> colours = f.m.named<EnumC>("Colour");
         // Gives both members their proper content first. The pokes then swap the names for a
         // plain vector and the values for an identifier.
         colours->addValue(f.m.token("Red"), f.k.number(1));
         poke.into(colours->m_enumNames, makeObject<VectorObject>());
         poke.into(colours->m_enumValues, f.k.id("x"));
         kinds = {&EnumC::s_class, &VectorObject::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(colours.get());
     }},
    {"pool listing a method among its namespaces",
     [](RunFile& f, Poke&, std::vector<IClass*>& kinds) {
         SmartObject<ObjectPoolC> pool = makeObject<ObjectPoolC>();
         pool->setDictionary(f.m.dictionary());
         pool->addNamespace(f.m.named<NamespaceC>("geo"));
         // The list already holds a real namespace, so the stray is its second entry and the sound
         // first one has to be dropped with it.
         pool->m_namespaces->add(f.m.method("g").get());
         kinds = {&ObjectPoolC::s_class, &NamespaceC::s_class, &MethodC::s_class, &VectorObject::s_class};
         return SmartObject<Object>(pool.get());
     }},
    {"variable whose namespace is a method",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<VariableStatementC> declaration = f.k.make<VariableStatementC>();
         declaration->setVariable(f.m.variable(f.m.type("int"), "v"));
         // The poked slot lies one level below the root, in the variable that the declaration
         // holds, so the refusal has to reach up through an owner that is itself well formed.
         poke.into(declaration->m_var->m_namespace, f.run);
         kinds = {&VariableStatementC::s_class, &VariableC::s_class, &MethodC::s_class};
         return SmartObject<Object>(declaration.get());
     }},
    {"initializer list that is an identifier",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<NewArrayExpressionC> array = f.k.make<NewArrayExpressionC>();
         ExpressionKit::own(array->m_dataType, f.m.type("int"));
         poke.into(array->m_initStruct, f.k.id("list"));
         kinds = {&NewArrayExpressionC::s_class, &IdentifierExpressionC::s_class, &DataTypeC::s_class};
         return SmartObject<Object>(array.get());
     }},
    {"typedef of an expression",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<TypedefStatementC> alias = f.m.named<TypedefStatementC>("T");
         poke.into(alias->m_dataType, f.k.id("x"));
         kinds = {&TypedefStatementC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(alias.get());
     }},
    {"assembler operands that are a vector",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<UnknownAsm> mov = f.m.named<UnknownAsm>("mov");
         poke.into(mov->m_params, makeObject<VectorObject>());
         kinds = {&UnknownAsm::s_class, &VectorObject::s_class};
         return SmartObject<Object>(mov.get());
     }},
    {"definition block that is a class",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<DefinePre> define = f.k.make<DefinePre>();
         poke.into(define->m_defBlock, f.m.named<ClassC>("C"));
         kinds = {&DefinePre::s_class, &ClassC::s_class};
         return SmartObject<Object>(define.get());
     }},
    {"unresolved name placed in an expression",
     [](RunFile& f, Poke& poke, std::vector<IClass*>& kinds) {
         SmartObject<UnresolvedObjectC> record = makeObject<UnresolvedObjectC>();
         SmartObject<IdentifierExpressionC> name = f.k.id("x");
         poke.into(record->m_exp, name);
         // An identifier is a fitting value for m_exp, but not for m_block, so the same object is
         // acceptable in one member and a stray in the other.
         poke.into(record->m_block, name);
         kinds = {&UnresolvedObjectC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(record.get());
     }},
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.what; }

class StrayMember : public testing::TestWithParam<StrayCase> {};

TEST_P(StrayMember, IsRefusedAndNothingReadStays) {
    RunFile f;
    std::string bytes;
    std::vector<IClass*> kinds;
    {
        // Starts empty because build needs the poke, and the poke must be declared after the
        // holder to be destroyed before it.
        SmartObject<Object> holder;
        Poke poke;  // ends first: the holder goes with its own members
        holder = GetParam().build(f, poke, kinds);
        // The bytes have to be taken while the poke stands, since the strays leave their slots at
        // the end of this block.
        bytes = saveBytes(holder);
    }
    // Counted once the holder and the strays are gone. RunFile is still alive, so its own method
    // and variables are in both counts and cancel out: any difference comes from the load.
    std::vector<int> before;
    for (IClass* kind : kinds) before.push_back(kind->getObjectCount());
    Loaded loaded = loadBytes(bytes);
    EXPECT_EQ(loaded.cause, EArchive::kBadFormat);
    EXPECT_FALSE(loaded.object);
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i]->getObjectCount(), before[i]) << text(kinds[i]->getClassName()) << " left behind";
}

INSTANTIATE_TEST_SUITE_P(Kinds, StrayMember, testing::ValuesIn(s_strays), NameByMember<&StrayCase::what>());

// What a case keeps alive while its model is saved, and the cut that
// undoes a cycle once it is.
struct Scene {
    // Objects that the model names weakly. These references keep them alive for the save, yet they
    // are no part of the model, so in the archive such an object has no owner.
    std::vector<SmartObject<Object>> kept;
    // Does nothing by default, so the test can call it for every case. An empty std::function
    // would throw when called.
    std::function<void()> cut = [] {};

    // Answers the raw pointer, ready for a weak member. The reference is taken before the caller's
    // temporary ends, so keep(f.m.variable(...)) is fine in a single expression.
    template <class T>
    T* keep(const SmartObject<T>& object) {
        kept.push_back(SmartObject<Object>(object.get()));
        return object.get();
    }
};

// Archives a program never writes but a damaged file may hold: each case
// builds the model and answers the classes whose objects must all be gone
// after the refusal.
struct GraphCase {
    const char* what;
    std::function<SmartObject<Object>(RunFile&, Scene&, std::vector<IClass*>&)> build;
};

// A weak member here names an object that only the scene holds, or an owning list or slot leads
// back to its own object. The kinds of object are right throughout, so the refusal rests on who
// holds what and not on the class checks.
const GraphCase s_graphs[] = {
    {"field identifier naming a variable nothing holds",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         SmartObject<FieldIdentifierC> name = f.k.make<FieldIdentifierC>();
         name->m_var = scene.keep(f.m.variable(f.m.type("int"), "lost"));
         f.statement(name);
         kinds = {&ObjectFileC::s_class, &FieldIdentifierC::s_class, &VariableC::s_class};
         return SmartObject<Object>(f.file.get());
     }},
    {"identifier alone, naming its variable",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         // The identifier is the root itself, with no file around it. Being named by the root does
         // not count as being held.
         SmartObject<FieldIdentifierC> name = f.k.make<FieldIdentifierC>();
         name->m_var = scene.keep(f.m.variable(f.m.type("int"), "lost"));
         kinds = {&FieldIdentifierC::s_class, &VariableC::s_class};
         return SmartObject<Object>(name.get());
     }},
    {"calls bound to a method and a variable nothing holds",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         SmartObject<CallExpressionC> bound = f.k.call("gone", {});
         bound->m_method = scene.keep(f.m.method("gone", f.m.type("int")));
         f.statement(bound);
         SmartObject<IndirectCallC> indirect = f.k.call<IndirectCallC>("", {});
         indirect->m_var = scene.keep(f.m.variable(f.m.type("FN"), "fp"));
         f.statement(indirect);
         kinds = {&ObjectFileC::s_class, &CallExpressionC::s_class, &IndirectCallC::s_class, &MethodC::s_class,
                  &VariableC::s_class};
         return SmartObject<Object>(f.file.get());
     }},
    {"method and variable in a class nothing holds",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         ClassC* owner = scene.keep(f.m.named<ClassC>("Gone"));
         // The method and the variable name the same class. Two weak references to one object
         // still give it no holder.
         f.run->m_namespace = owner;
         SmartObject<VariableStatementC> declaration = f.k.make<VariableStatementC>();
         declaration->setVariable(f.m.variable(f.m.type("int"), "v"));
         declaration->m_var->m_namespace = owner;
         f.run->add(declaration);
         kinds = {&ObjectFileC::s_class, &MethodC::s_class, &ClassC::s_class, &VariableC::s_class};
         return SmartObject<Object>(f.file.get());
     }},
    {"method in a class held only by a namespace nothing holds",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         // The class has a holder, but that holder is reached only through
         // a weak aggregate: both go with the archive.
         SmartObject<NamespaceC> outer = f.m.named<NamespaceC>("Outer");
         SmartObject<ClassC> gone = f.m.named<ClassC>("Gone");
         outer->add(gone);
         f.run->m_namespace = gone;
         SmartObject<ConstantExpressionC> constant = f.k.make<ConstantExpressionC>();
         // The path to the class is constant, aggregate, Outer, Gone. The step from the aggregate
         // to Outer is weak, so Outer's ownership of Gone does not tie either of them to the file.
         constant->setConstant(makeObject<ObjectAggregateWeak>(scene.keep(outer)).get());
         f.statement(constant);
         kinds = {&ObjectFileC::s_class, &MethodC::s_class, &NamespaceC::s_class, &ClassC::s_class,
                  &ObjectAggregateWeak::s_class};
         return SmartObject<Object>(f.file.get());
     }},
    {"unresolved name pointing into nothing",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         SmartObject<UnresolvedObjectC> record = makeObject<UnresolvedObjectC>();
         record->m_exp = scene.keep(f.k.id("x"));
         kinds = {&UnresolvedObjectC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(record.get());
     }},
    {"new array among its own dimensions",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         SmartObject<NewArrayExpressionC> array = f.k.make<NewArrayExpressionC>();
         // The shortest cycle: the array holds a reference to itself, so its count could not reach
         // zero by releasing the outside holders alone.
         array->m_arrays.add(array.get());
         f.statement(array);
         // The lambda holds its own reference to the array, so the array is still there when the
         // cut runs, and remove cannot destroy it halfway through.
         scene.cut = [array] { array->m_arrays.remove(array.get()); };
         kinds = {&ObjectFileC::s_class, &NewArrayExpressionC::s_class};
         return SmartObject<Object>(f.file.get());
     }},
    {"new array among its dimensions, after another",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         SmartObject<NewArrayExpressionC> array = f.k.make<NewArrayExpressionC>();
         array->m_arrays.add(f.k.id("n"));
         // The sound dimension "n" comes first and the cycle closes at the second entry, so the
         // identifier must be released together with the array.
         array->m_arrays.add(array.get());
         scene.cut = [array] { array->m_arrays.remove(array.get()); };
         kinds = {&NewArrayExpressionC::s_class, &IdentifierExpressionC::s_class, &VectorObject::s_class};
         return SmartObject<Object>(array.get());
     }},
    {"call among its own arguments",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         SmartObject<CallExpressionC> call = f.k.call("f", {f.k.id("a")});
         call->m_params.add(call.get());
         f.statement(call);
         scene.cut = [call] { call->m_params.remove(call.get()); };
         kinds = {&ObjectFileC::s_class, &CallExpressionC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(f.file.get());
     }},
    {"two calls, each among its own arguments",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         // Every cycle is opened, not only the first one found.
         SmartObject<CallExpressionC> first = f.k.call("f", {f.k.id("a")});
         SmartObject<CallExpressionC> second = f.k.call("g", {f.k.id("b")});
         first->m_params.add(first.get());
         second->m_params.add(second.get());
         f.statement(first);
         f.statement(second);
         scene.cut = [first, second] {
             first->m_params.remove(first.get());
             second->m_params.remove(second.get());
         };
         kinds = {&ObjectFileC::s_class, &CallExpressionC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(f.file.get());
     }},
    {"two sums holding each other",
     [](RunFile& f, Scene& scene, std::vector<IClass*>& kinds) {
         SmartObject<ArithmeticExpressionC> outer = f.k.binary<ArithmeticExpressionC>(f.k.id("a"), OperatorId::kPlus, f.k.id("b"));
         SmartObject<ArithmeticExpressionC> inner = f.k.binary<ArithmeticExpressionC>(f.k.id("c"), OperatorId::kPlus, f.k.id("d"));
         // A cycle through two objects: inner replaces b on the right of outer, and outer replaces
         // d on the right of inner. Neither sum holds itself directly.
         ExpressionKit::own(outer->m_right, inner);
         ExpressionKit::own(inner->m_right, outer);
         // Emptying one side is enough. Once inner no longer holds outer, releasing outer also
         // releases its hold on inner.
         scene.cut = [inner] { ExpressionKit::own(inner->m_right, SmartObject<ExpressionC>()); };
         kinds = {&ArithmeticExpressionC::s_class, &IdentifierExpressionC::s_class};
         return SmartObject<Object>(outer.get());
     }},
};

void PrintTo(const GraphCase& c, std::ostream* os) { *os << c.what; }

class LoadedGraph : public testing::TestWithParam<GraphCase> {};

// Follows the same plan as StrayMember, except that the RunFile ends before the counting too, so
// the originals of the model are out of the way when the load starts.
TEST_P(LoadedGraph, IsRefusedAndNothingReadStays) {
    std::string bytes;
    std::vector<IClass*> kinds;
    {
        // Declared first and so destroyed last: the objects it keeps outlive the root and the
        // RunFile, whose weak members point at them.
        Scene scene;
        RunFile f;
        SmartObject<Object> root = GetParam().build(f, scene, kinds);
        bytes = saveBytes(root);
        // Has to come after the save, which needs the cycle whole, and before the block ends.
        // Uncut, the objects of the cycle would keep each other alive past it.
        scene.cut();
    }
    std::vector<int> before;
    for (IClass* kind : kinds) before.push_back(kind->getObjectCount());
    Loaded loaded = loadBytes(bytes);
    EXPECT_EQ(loaded.cause, EArchive::kBadFormat);
    EXPECT_FALSE(loaded.object);
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i]->getObjectCount(), before[i]) << text(kinds[i]->getClassName()) << " left behind";
}

INSTANTIATE_TEST_SUITE_P(Graphs, LoadedGraph, testing::ValuesIn(s_graphs), NameByMember<&GraphCase::what>());

// An archive cut anywhere after a cycle was read fails before its end:
// the cycle is opened all the same, so nothing read stays.
TEST(LoadedGraphCut, ACycleReadBeforeTheFailureLeavesNothing) {
    std::string bytes;
    {
        RunFile f;
        SmartObject<CallExpressionC> call = f.k.call("f", {f.k.id("a")});
        call->m_params.add(call.get());
        f.statement(call);
        bytes = saveBytes(f.file.get());
        // Opens the cycle in the original, after the save, so that call can be freed at the end of
        // the block.
        call->m_params.remove(call.get());
    }
    const std::vector<IClass*> kinds = {&ObjectFileC::s_class, &CallExpressionC::s_class, &IdentifierExpressionC::s_class};
    // Tries each length from half the archive up to one byte short of all of it: for 400 bytes,
    // 200 to 399. The cause is not compared, just the empty result and the counts.
    for (size_t length = bytes.size() / 2; length < bytes.size(); ++length) {
        // Counted anew for each length, so an object left behind by one cut is reported for that
        // cut and not again for the ones after it.
        std::vector<int> before;
        for (IClass* kind : kinds) before.push_back(kind->getObjectCount());
        Loaded loaded = loadBytes(bytes.substr(0, length));
        EXPECT_FALSE(loaded.object) << length;
        for (size_t i = 0; i < kinds.size(); ++i)
            EXPECT_EQ(kinds[i]->getObjectCount(), before[i])
                << text(kinds[i]->getClassName()) << " left behind, cut at " << length << " of " << bytes.size();
    }
}

}  // namespace

}  // namespace LoadedKindsTestLocal
