-- A user whose server password an administrator set (his first one, or one
-- given anew) chooses his own at his next login, before anything else.
ALTER TABLE SYS_LOGIN_ROLE ADD COLUMN MUSTCHANGE integer NOT NULL DEFAULT 0;

-- The user of the session changes his own password: the stored hash, and
-- his login role no longer waits for its first change.
CREATE OR REPLACE FUNCTION varnel_set_own_password(p_hash text) RETURNS integer
LANGUAGE sql SECURITY DEFINER
SET search_path = pg_catalog, public
AS $$
  WITH cleared AS (
    UPDATE public.SYS_LOGIN_ROLE SET MUSTCHANGE = 0 WHERE ROLENAME = session_user
    RETURNING 1),
  changed AS (
    UPDATE public.SYS_OPERATE SET PASSWORD = p_hash
     WHERE USERID = (SELECT r.USERID FROM public.SYS_LOGIN_ROLE r WHERE r.ROLENAME = session_user)
    RETURNING 1)
  SELECT count(*)::integer FROM changed
$$;
REVOKE ALL ON FUNCTION varnel_set_own_password(text) FROM PUBLIC;
