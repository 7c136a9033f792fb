// What the map benchmark times, bundled for Node: the layout worker's function.
export { computeMapLayout } from "@/wiki/map/layout";
