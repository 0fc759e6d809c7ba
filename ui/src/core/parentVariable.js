// Sizes that one region's siblings must keep clear of, handed to them as CSS variables on the
// region's parent (the main area): the layout of a small window follows what each region needs.
import { onBeforeUnmount, onMounted, ref, watchEffect } from 'vue';

/**
 * While the component is mounted, keeps the CSS variable `name` on `element`'s parent at
 * `px(height)` pixels, height being the element's own height as laid out.
 */
export function publishOnParent(element, name, px = (height) => height) {
  const height = ref(0);
  let resizeObserver = null;
  const measure = () => {
    height.value = element.value.offsetHeight;
  };
  watchEffect(() => element.value?.parentElement?.style.setProperty(name, `${px(height.value)}px`));
  onMounted(() => {
    measure();
    resizeObserver = new ResizeObserver(measure);
    resizeObserver.observe(element.value);
  });
  onBeforeUnmount(() => {
    resizeObserver.disconnect();
    element.value.parentElement?.style.removeProperty(name);
  });
}
