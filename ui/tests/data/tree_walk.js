// Walking option trees in tests.

/** Every entry of a tree with its parents, depth first. */
export function* entries(tree, parents = []) {
  for (const entry of tree) {
    yield { entry, parents }
    if (entry.children) yield* entries(entry.children, [...parents, entry])
  }
}

/** The entries without children that stand under a node. */
export const leaves_under_nodes = (tree) =>
  [...entries(tree)].filter(({ entry, parents }) => parents.length > 0 && !entry.children).map(({ entry }) => entry)

export const node = (tree, label) => tree.find((entry) => entry.label === label)
