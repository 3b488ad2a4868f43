export function Footer() {
  return (
    <footer className="footer">
      <span>Made for the memories.</span>
      <span>Lyrafold 0.1.0</span>
    </footer>
  );
}
