// Keeps the resource object library non-empty while no bundle exists yet.
namespace tw_resources_anchor { int anchor = 0; }
